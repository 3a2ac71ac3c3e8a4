/* The evaluation: the emitted function's walk over the key, with its
 * strict tests, its sums, the adjustment block and the sum of g. */
#include "func.h"

#if defined(__SSE2__)
#include <emmintrin.h>

/* A cell of the values at row + c, one 16-byte load. */
#define CELL(row, c) _mm_load_si128((const __m128i *)((row) + (c)))
#endif

#if defined(__has_attribute)
#if __has_attribute(fallthrough)
#define FALLTHROUGH __attribute__((fallthrough))
#endif
#endif
#ifndef FALLTHROUGH
#define FALLTHROUGH
#endif

/* The long walk kept out of line, so that the short path saves fewer
 * registers; the short path inlined in each shape's copy. */
#if defined(__GNUC__)
#define OUTOFLINE __attribute__((noinline))
#define INLINED __attribute__((always_inline)) inline
#else
#define OUTOFLINE
#define INLINED inline
#endif

/* The sums of the key's first n bytes over the cells, with no test: the
 * fourth counts the bytes that do not pass.  The byte at position i reads
 * row i modulo maxlen, passing down the rows from the first so that the
 * step to the next row needs no test of its own; a function of one row,
 * the most common for large sets, walks without rows. */
static inline void cellsums(const struct hefunc *f, const unsigned char *p, size_t n, uint32_t s[4])
{
	const uint32_t *first = f->cells, *col = f->col;
	size_t rows = (size_t)f->h.maxlen, stride = f->rowvals, i = 0, stop;
#if defined(__SSE2__)
	/* A cell is one 16-byte load and one add.  Where the rows cycle, one
	 * cell a step: an unrolled step's test for its last byte cost more
	 * than the step saved. */
	__m128i a = _mm_setzero_si128(), b = _mm_setzero_si128();

	if (f->direct) {
		/* Eight bytes a read of the key, and no read of col: few reads
		 * and steps a key, so that the next key's reads start while
		 * this one's values of g are on their way. */
		if (f->pairs) {
			/* Two bytes a cell. */
			const uint32_t *two = f->pairs;

			for (; n - i >= 8; i += 8) {
				uint64_t w = ldle64(p + i);

				a = _mm_add_epi32(a, CELL(two, 4 * (w & 65535)));
				b = _mm_add_epi32(b, CELL(two, 4 * (w >> 16 & 65535)));
				a = _mm_add_epi32(a, CELL(two, 4 * (w >> 32 & 65535)));
				b = _mm_add_epi32(b, CELL(two, 4 * (w >> 48)));
			}
		}
		for (; n - i >= 8; i += 8) {
			uint64_t w = ldle64(p + i);

			a = _mm_add_epi32(a, CELL(first, 4 * (w & 255)));
			b = _mm_add_epi32(b, CELL(first, 4 * (w >> 8 & 255)));
			a = _mm_add_epi32(a, CELL(first, 4 * (w >> 16 & 255)));
			b = _mm_add_epi32(b, CELL(first, 4 * (w >> 24 & 255)));
			a = _mm_add_epi32(a, CELL(first, 4 * (w >> 32 & 255)));
			b = _mm_add_epi32(b, CELL(first, 4 * (w >> 40 & 255)));
			a = _mm_add_epi32(a, CELL(first, 4 * (w >> 48 & 255)));
			b = _mm_add_epi32(b, CELL(first, 4 * (w >> 56)));
		}
		for (; i < n; i++)
			a = _mm_add_epi32(a, CELL(first, 4 * (size_t)p[i]));
	}
	while (i < n) {
		const uint32_t *row = first;

		stop = n - i > rows ? i + rows : n;
		for (; i < stop; i++, row += stride)
			a = _mm_add_epi32(a, CELL(row, col[p[i]]));
	}
	_mm_storeu_si128((__m128i *)s, _mm_add_epi32(a, b));
#else
	uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;

	while (i < n) {
		const uint32_t *row = first;

		stop = n - i > rows ? i + rows : n;
		for (; i < stop; i++, row += stride) {
			const uint32_t *c = row + col[p[i]];

			s0 += c[0];
			s1 += c[1];
			s2 += c[2];
			s3 += c[3];
		}
	}
	s[0] = s0;
	s[1] = s1;
	s[2] = s2;
	s[3] = s3;
#endif
}

/* The same walk with the emitted function's tests, for a key that holds a
 * byte that does not pass: up to a NUL, which ends the key, or -1 at
 * another such byte. */
static long long cellwalk(const struct hefunc *f, const unsigned char *p, size_t n, uint32_t s[3])
{
	size_t rows = (size_t)f->h.maxlen, stride = f->rowvals, i = 0, stop;

	s[0] = s[1] = s[2] = 0;
	while (i < n) {
		const uint32_t *row = f->cells;

		stop = n - i > rows ? i + rows : n;
		for (; i < stop; i++, row += stride) {
			uint32_t c = f->col[p[i]];

			if (row[c + 3] != 0)
				return p[i] != 0 ? -1 : (long long)i;
			s[0] += row[c];
			s[1] += row[c + 1];
			s[2] += row[c + 2];
		}
	}
	return (long long)i;
}

/* The walk over the plain tables, for a function whose cells would be too
 * large, with the tests. */
static long long plainwalk(const struct hefunc *f, const unsigned char *p, size_t n, uint32_t s[3],
			   int d)
{
	size_t tb = f->tbytes, rows = (size_t)f->h.maxlen, i = 0, stop;
	uint32_t s0 = 0, s1 = 0, s2 = 0, lo = f->lo, span = f->span;

	while (i < n) {
		const unsigned char *row;

		stop = n - i > rows ? i + rows : n;
		for (row = f->t; i < stop; i++, row += 1024) {
			uint32_t b = p[i];
			const unsigned char *c;

			if (b - lo > span) {
				if (b != 0)
					return -1;
				goto walked;
			}
			c = row + 4 * b;
			s0 += ld32(c);
			s1 += ld32(c + tb);
			if (d == 3)
				s2 += ld32(c + 2 * tb);
		}
	}
walked:
	s[0] = s0;
	s[1] = s1;
	s[2] = s2;
	return (long long)i;
}

/* The key's d sums, as the emitted function adds them: the byte at
 * position i reads row i modulo maxlen, which is the emitted index's row
 * wherever that stays in its tables (wrapping, or bounded by the length
 * test); past them, where the emitted C is undefined, it stays in the
 * tables.  Returns the length walked, up to a NUL, or -1 for a rejected
 * key. */
static inline long long sums(const struct hefunc *f, const unsigned char *p, size_t len,
			     uint32_t s[3], int d)
{
	size_t n = len < f->cap ? len : f->cap;
	long long i;

	if (f->cells) {
		uint32_t c[4];

		cellsums(f, p, n, c);
		s[0] = c[0];
		s[1] = c[1];
		s[2] = c[2];
		i = c[3] == 0 ? (long long)n : cellwalk(f, p, n, s);
	} else {
		i = plainwalk(f, p, n, s, d);
	}
	/* A byte past the longest length is rejected, unless it ends the
	 * key. */
	if (i == (long long)n && n < len && p[n] != 0)
		return -1;
	return i;
}

/* The key's d positions in g, as the emitted function takes them from its
 * sums, with the adjustment block; 0 for a rejected key, else d. */
static inline int positions(const struct hefunc *f, const void *key, size_t len, uint32_t pos[3],
			    int d)
{
	uint32_t s[3];
	long long walked;

	if (!key)
		len = 0;
	walked = sums(f, key, len, s, d);
	if (walked < 0 || walked < f->minklen)
		return 0;
	he_positions(pos, s, d, (uint32_t)f->h.n, f->nmagic, f->h.loop);
	return d;
}

/* Value i of g, plain or packed. */
static inline uint32_t gat(const struct hefunc *f, uint32_t i, int packed)
{
	uint64_t bit;

	if (!packed)
		return ld32(f->g + 4 * (size_t)i);
	bit = (uint64_t)i * f->gbits;
	return (uint32_t)((ldle64(f->gpack + (size_t)(bit >> 3)) >> (bit & 7)) & f->gmask);
}

/* Where value i of g lies. */
static inline const unsigned char *gline(const struct hefunc *f, uint32_t i)
{
	return f->gpack ? f->gpack + (size_t)((uint64_t)i * f->gbits >> 3) : f->g + 4 * (size_t)i;
}

/* The value of a key at its d positions: the int sum of g, wrapped as
 * two's complement, then C's %.  The d reads are issued before any of
 * them is used. */
static inline int valueat(const struct hefunc *f, const uint32_t pos[3], int d, int packed)
{
	uint32_t a = gat(f, pos[0], packed), b = gat(f, pos[1], packed);
	uint32_t c = d == 3 ? gat(f, pos[2], packed) : 0;
	int32_t v = toint(a + b + c);

	if (v >= 0)
		return (int)he_fastmod((uint32_t)v, f->mmagic, (uint32_t)f->h.m);
	return he_combine(a + b + c, f->h.m);
}

static inline int evalone(const struct hefunc *f, const void *key, size_t len, int d, int packed)
{
	uint32_t pos[3];

	return positions(f, key, len, pos, d) == 0 ? -1 : valueat(f, pos, d, packed);
}

/* Each shape its own copy of the walk and the reads. */
static OUTOFLINE int evalany(const struct hefunc *f, const void *key, size_t len)
{
	if (f->h.d == 3)
		return f->gpack ? evalone(f, key, len, 3, 1) : evalone(f, key, len, 3, 0);
	return f->gpack ? evalone(f, key, len, 2, 1) : evalone(f, key, len, 2, 0);
}

#if defined(__SSE2__)
/* The sums of a key shorter than shortcap, without a test or a loop: one
 * step for each byte, entered at the last; the fourth counts the bytes
 * that do not pass.  Fewer instructions a key let more keys' reads of g
 * overlap. */
static INLINED __m128i shortsums(const struct hefunc *f, const unsigned char *p, size_t n)
{
	const uint32_t *cells = f->cells, *at = f->colat;
	__m128i a = _mm_setzero_si128(), b = _mm_setzero_si128();

#define STEP(i, s)                                                     \
	case i + 1:                                                    \
		s = _mm_add_epi32(s, CELL(cells, at[256 * i + p[i]])); \
		FALLTHROUGH;
	switch (n) {
		STEP(15, a)
		STEP(14, b)
		STEP(13, a)
		STEP(12, b)
		STEP(11, a)
		STEP(10, b)
		STEP(9, a)
		STEP(8, b)
		STEP(7, a)
		STEP(6, b)
		STEP(5, a)
		STEP(4, b)
		STEP(3, a)
		STEP(2, b)
		STEP(1, a)
		STEP(0, b)
	default:
		break;
	}
#undef STEP
	return _mm_add_epi32(a, b);
}

_Static_assert(SHORTKEY == 16, "shortsums has a step for each byte of a short key");

/* The sums of a key shorter than paircap, of at least one byte, for a
 * function with the pairs' cells, the same way: one step for each two
 * bytes, and the last byte of an odd length, or NUL (one byte more that
 * does not pass, taken off the fourth), without a test. */
static INLINED __m128i pairsums(const struct hefunc *f, const unsigned char *p, size_t n)
{
	const uint32_t *two = f->pairs;
	size_t odd = n & 1;
	uint32_t last = p[odd ? n - 1 : 0] & (0u - (uint32_t)odd);
	__m128i a = CELL(f->cells, 4 * (size_t)last), b = _mm_setzero_si128();

#define STEP(j, s)                                                          \
	case j + 1:                                                         \
		s = _mm_add_epi32(s, CELL(two, 4 * (size_t)ld16(p + 2 * (j)))); \
		FALLTHROUGH;
#define STEPS(j) STEP(j + 3, a) STEP(j + 2, b) STEP(j + 1, a) STEP(j, b)
	switch (n / 2) {
		STEPS(36)
		STEPS(32)
		STEPS(28)
		STEPS(24)
		STEPS(20)
		STEPS(16)
		STEPS(12)
		STEPS(8)
		STEPS(4)
		STEPS(0)
	default:
		break;
	}
#undef STEPS
#undef STEP
	return _mm_sub_epi32(_mm_add_epi32(a, b), _mm_set_epi32((int)(1 - odd), 0, 0, 0));
}

_Static_assert(PAIRKEY == 80, "pairsums has a step for each two bytes of a key");

/* A key's d positions from its sums, as positions() gives them, or -1
 * for a key with a byte that does not pass, which takes the walk with the
 * tests. */
static INLINED int sumpositions(const struct hefunc *f, __m128i sums, size_t len, uint32_t pos[3],
				int d)
{
	uint32_t s[4];

	_mm_storeu_si128((__m128i *)s, sums);
	if (s[3] != 0)
		return -1;
	if ((long long)len < f->minklen)
		return 0;
	he_positions(pos, s, d, (uint32_t)f->h.n, f->nmagic, f->h.loop);
	return d;
}

/* The value of a key shorter than shortcap, or with pairs than paircap. */
static INLINED int evalshort(const struct hefunc *f, const unsigned char *p, size_t len, int d,
			     int packed, int pairs)
{
	uint32_t pos[3];
	int got = sumpositions(f, pairs ? pairsums(f, p, len) : shortsums(f, p, len), len, pos, d);

	if (got < 0)
		return evalany(f, p, len);
	return got == 0 ? -1 : valueat(f, pos, d, packed);
}

/* Each shape its own copy of the short walk. */
static INLINED int evalshape(const struct hefunc *f, const unsigned char *p, size_t len, int pairs)
{
	if (f->h.d == 3)
		return f->gpack ? evalshort(f, p, len, 3, 1, pairs) : evalshort(f, p, len, 3, 0, pairs);
	return f->gpack ? evalshort(f, p, len, 2, 1, pairs) : evalshort(f, p, len, 2, 0, pairs);
}

/* The pairs' walk out of line too, so that the short one saves no
 * registers; a key that reaches it has shortcap bytes or more, so one or
 * more. */
static OUTOFLINE int evalpairs(const struct hefunc *f, const unsigned char *p, size_t len)
{
	return evalshape(f, p, len, 1);
}
#endif

int heeval(const struct hefunc *f, const void *key, size_t len)
{
#if defined(__SSE2__)
	if (len < f->shortcap && key)
		return evalshape(f, key, len, 0);
	if (len < f->paircap && key)
		return evalpairs(f, key, len);
#endif
	return evalany(f, key, len);
}

/* Keys go through in blocks: each key's bytes are fetched a block before
 * its positions are taken, and the positions' values of g are fetched for
 * the whole block before the first is read, so that the misses of many
 * keys overlap.  The hints are written out in the loop that does the work:
 * g++ takes a function of hints alone for one without effect and drops its
 * calls. */
/* 64 keys a block: on 10M words 16, 32, 128 and 256 took 1.6, 1.2, 1.0
 * and 1.1 times as long (on URLs 1.3, 1.1, 1.0 and 1.1). */
enum { BLOCK = 64 };

static inline void evalblocks(const struct hefunc *f, size_t from, size_t to, size_t count,
			      const void *const *keys, const size_t *lens, int *out, int dd,
			      int packed)
{
	uint32_t pos[BLOCK][3];
	int d[BLOCK];
	size_t s, i, e;

	for (s = from; s < to; s = e) {
		e = to - s > BLOCK ? s + BLOCK : to;
		for (i = s; i < e; i++) {
			uint32_t *p = pos[i - s];

			/* The first and the last byte of the key a block
			 * ahead. */
			if (count - i > BLOCK && keys[i + BLOCK] && lens[i + BLOCK] > 0) {
				const unsigned char *k = keys[i + BLOCK];

				heprefetch(k);
				heprefetch(k + lens[i + BLOCK] - 1);
			}
			d[i - s] = -1;
#if defined(__SSE2__)
			if (lens[i] < f->shortcap && keys[i])
				d[i - s] = sumpositions(f, shortsums(f, keys[i], lens[i]), lens[i], p, dd);
#endif
			if (d[i - s] < 0)
				d[i - s] = positions(f, keys[i], lens[i], p, dd);
			if (d[i - s] != 0) {
				heprefetch(gline(f, p[0]));
				heprefetch(gline(f, p[1]));
				if (dd == 3)
					heprefetch(gline(f, p[2]));
				/* A packed value's read of 8 bytes may run into the
				 * next line. */
				if (packed) {
					heprefetch(gline(f, p[0]) + 7);
					heprefetch(gline(f, p[1]) + 7);
					if (dd == 3)
						heprefetch(gline(f, p[2]) + 7);
				}
			}
		}
		for (i = s; i < e; i++)
			out[i] = d[i - s] == 0 ? -1 : valueat(f, pos[i - s], dd, packed);
	}
}

void hasheval_evalrange(const struct hefunc *f, size_t from, size_t to, size_t count,
			const void *const *keys, const size_t *lens, int *out)
{
	if (f->h.d == 3) {
		if (f->gpack)
			evalblocks(f, from, to, count, keys, lens, out, 3, 1);
		else
			evalblocks(f, from, to, count, keys, lens, out, 3, 0);
	} else if (f->gpack) {
		evalblocks(f, from, to, count, keys, lens, out, 2, 1);
	} else {
		evalblocks(f, from, to, count, keys, lens, out, 2, 0);
	}
}

void heevalmany(const struct hefunc *f, size_t count, const void *const *keys, const size_t *lens,
		int *out)
{
	hasheval_evalrange(f, 0, count, count, keys, lens, out);
}
