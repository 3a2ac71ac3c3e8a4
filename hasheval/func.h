/* The loaded function and the helpers its modules share. */
#ifndef HASHEVAL_FUNC_H
#define HASHEVAL_FUNC_H

#include <stddef.h>
#include <stdint.h>

#include "arith.h"
#include "hasheval.h"

/* The most bytes of cells: a function whose tables narrow to more keeps
 * only its plain tables. */
enum { CELLCAP = 1 << 20 };

/* The bytes of the pairs' cells (struct hefunc), and the least n of a
 * function that has them: 1 MiB is a quarter byte a value of g or less. */
enum { PAIRBYTES = 65536 * 16, PAIRN = 1 << 22 };

/* The longest key of the short walk, and of the pairs' (struct hefunc). */
enum { SHORTKEY = 16, PAIRKEY = 80 };

/* The arrays are kept as the binary encoding has them, little-endian
 * int32 at any alignment, so that a mapped description is used where it
 * lies; text is parsed into the same form.  Beside them the evaluation
 * reads the cells and, when packed, g in fewer bits. */
struct hefunc {
	struct heheader h;
	const unsigned char *g;     /* n values, or NULL when packed */
	const unsigned char *t;     /* d tables of maxlen rows of 256 values */
	size_t tbytes;              /* bytes of one table */
	uint64_t nmagic, mmagic;    /* for x % n and x % m by multiplication */
	uint32_t lo, span;          /* a key byte b passes when b - lo <= span */
	size_t cap;                 /* the longest length that passes */
	int64_t minklen;
	void *map;                  /* a mapping to unmap, or NULL */
	size_t mapsize;
	void *mem;                  /* an allocation to free, or NULL */
	size_t memsize;
	/* g packed: n values of gbits bits each, value i at bit i * gbits,
	 * little-endian, with 8 bytes after the last; in pack, freed. */
	const unsigned char *gpack;
	uint32_t gbits;
	uint64_t gmask;
	void *pack;
	size_t packsize;
	/* The cells, when the tables narrow to CELLCAP bytes: a row of cells
	 * for each table row, each cell the d values of a byte side by side
	 * and a fourth that is 1 for a byte that does not pass (NUL too) and
	 * 0 for the others.  col[b] is the offset of byte b's cell in a row,
	 * in values; a row has rowvals values.  A function of one row has a
	 * cell for every byte (direct, col[b] = 4 * b), so that a walk need
	 * not read col; one of more rows a cell for each byte that passes and
	 * one for all those that do not. */
	const uint32_t *cells;
	int direct;
	/* For a function of one row and at least PAIRN values of g, a cell
	 * for every two bytes, cell b1 | b2 << 8 the sum of b1's and b2's,
	 * which a key's walk reads two bytes at a time; or NULL. */
	const uint32_t *pairs;
	size_t rowvals;
	size_t cellsize;
	uint32_t col[256];
	/* A key shorter than shortcap (0 without cells), which no length
	 * test cuts, walks its bytes unrolled: byte b at position i has its
	 * cell at colat[256 * i + b], col[b] in row i modulo maxlen (in the
	 * cells' allocation, after them). */
	size_t shortcap;
	const uint32_t *colat;
	/* With the pairs, a longer key shorter than paircap (else 0) walks
	 * them unrolled, two bytes a step. */
	size_t paircap;
};

static inline uint32_t ld16(const unsigned char *p)
{
	return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}

static inline uint32_t ld32(const unsigned char *p)
{
	return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
	       (uint32_t)p[3] << 24;
}

static inline void st32(unsigned char *p, uint32_t v)
{
	p[0] = (unsigned char)v;
	p[1] = (unsigned char)(v >> 8);
	p[2] = (unsigned char)(v >> 16);
	p[3] = (unsigned char)(v >> 24);
}

static inline uint64_t ldle64(const unsigned char *p)
{
	return (uint64_t)ld32(p) | (uint64_t)ld32(p + 4) << 32;
}

static inline void stle64(unsigned char *p, uint64_t v)
{
	st32(p, (uint32_t)v);
	st32(p + 4, (uint32_t)(v >> 32));
}

/* The int32 of two's complement bits v (for the text reader too). */
static inline int32_t toint(uint32_t v)
{
	return he_toint(v);
}

/* A hint to start reading the line that holds p. */
#if defined(__GNUC__)
#define heprefetch(p) __builtin_prefetch(p)
#else
#define heprefetch(p) ((void)(p))
#endif

/* heevalmany on the keys from..to-1 of count, fetching keys ahead up to
 * count. */
void hasheval_evalrange(const struct hefunc *f, size_t from, size_t to, size_t count,
			const void *const *keys, const size_t *lens, int *out);

/* Sets err (when not NULL) to code, the byte and the formatted message;
 * returns code. */
int hasheval_seterr(struct heerror *err, int code, long long byte, const char *fmt, ...)
#if defined(__GNUC__)
	__attribute__((format(printf, 4, 5)))
#endif
	;

/* HE_EINVAL for flags other than those allowed, else HE_OK. */
int hasheval_badflags(int flags, int allowed, struct heerror *err);

/* A system call's failure: the message ends with the error's text. */
int hasheval_syserr(struct heerror *err, int errnum, const char *what);

#endif
