/* The loaded function and the helpers its modules share. */
#ifndef HASHEVAL_FUNC_H
#define HASHEVAL_FUNC_H

#include <stddef.h>
#include <stdint.h>

#include "hasheval.h"

/* The values of the narrowed tables a function holds: with its other
 * fields, under 4 KB. */
enum { NARROW = 896 };

/* The arrays are kept as the binary encoding has them, little-endian
 * int32 at any alignment, so that a mapped description is used where it
 * lies; text is parsed into the same form. */
struct hefunc {
	struct heheader h;
	const unsigned char *g;     /* n values */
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
	/* The tables narrowed to the bytes that pass, the d values of a byte
	 * side by side (row r, byte b: narrow[(r * (span + 1) + b - lo) * d]),
	 * when they fit here; narrowed says they do. */
	int narrowed;
	uint32_t narrow[NARROW];
};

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

/* The int32 of two's complement bits v. */
static inline int32_t toint(uint32_t v)
{
	return v <= INT32_MAX ? (int32_t)v : -(int32_t)~v - 1;
}

/* x % d for any 32-bit x and d >= 1, with magic = modmagic(d): Lemire,
 * Kaser and Kurz's fastmod: the top 64 bits of the 96-bit product. */
static inline uint64_t modmagic(uint32_t d)
{
	return UINT64_MAX / d + 1;
}

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 heu128;
#endif

static inline uint32_t fastmod(uint32_t x, uint64_t magic, uint32_t d)
{
	uint64_t low = magic * x;
#if defined(__SIZEOF_INT128__)
	/* One wide multiplication where the compiler has one. */
	return (uint32_t)(((heu128)low * d) >> 64);
#else
	uint64_t hi = (low >> 32) * d, lo = (low & 0xffffffffu) * d;
	return (uint32_t)((hi + (lo >> 32)) >> 32);
#endif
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
