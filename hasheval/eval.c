/* The evaluation: the emitted function's walk over the key, with its
 * strict tests, its sums, the adjustment block and the sum of g. */
#include "func.h"

/* The key's d sums, as the emitted function adds them: the byte at
 * position i reads row i modulo maxlen, which is the emitted index's row
 * wherever that stays in its tables (wrapping, or bounded by the length
 * test); past them, where the emitted C is undefined, it stays in the
 * tables.  Returns the length walked, up to a NUL, or -1 for a rejected
 * key. */
static inline long long sums(const struct hefunc *f, const unsigned char *p, size_t len,
			     uint32_t s[3], int d)
{
	size_t tb = f->tbytes, rows = (size_t)f->h.maxlen, n = len < f->cap ? len : f->cap, i = 0, stop;
	uint32_t s0 = 0, s1 = 0, s2 = 0, lo = f->lo, span = f->span;

	/* Passes down the rows from the first, so that the step to the next
	 * row needs no test of its own. */
	if (f->narrowed) {
		size_t step = (size_t)d * (span + 1);

		while (i < n) {
			const uint32_t *row;

			stop = n - i > rows ? i + rows : n;
			for (row = f->narrow; i < stop; i++, row += step) {
				uint32_t b = p[i] - lo;
				const uint32_t *c;

				if (b > span) {
					if (p[i] != 0)
						return -1;
					goto walked;
				}
				c = row + d * b;
				s0 += c[0];
				s1 += c[1];
				if (d == 3)
					s2 += c[2];
			}
		}
	}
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
	/* A byte past the longest length is rejected, unless it ends the
	 * key. */
	if (i == n && n < len && p[n] != 0)
		return -1;
	s[0] = s0;
	s[1] = s1;
	s[2] = s2;
	return (long long)i;
}

/* The key's d positions in g, as the emitted function takes them from its
 * sums, with the adjustment block; 0 for a rejected key, else d. */
static inline int positions(const struct hefunc *f, const void *key, size_t len, uint32_t pos[3])
{
	uint32_t s[3], n = (uint32_t)f->h.n;
	long long walked;

	if (!key)
		len = 0;
	walked = f->h.d == 2 ? sums(f, key, len, s, 2) : sums(f, key, len, s, 3);
	if (walked < 0 || walked < f->minklen)
		return 0;
	pos[0] = fastmod(s[0], f->nmagic, n);
	pos[1] = fastmod(s[1], f->nmagic, n);
	if (f->h.d == 2) {
		if (f->h.loop && pos[1] == pos[0] && ++pos[1] >= n)
			pos[1] = 0;
		return 2;
	}
	pos[2] = fastmod(s[2], f->nmagic, n);
	if (f->h.loop) {
		if (pos[1] == pos[0] && ++pos[1] >= n)
			pos[1] = 0;
		if (pos[2] == pos[0] && ++pos[2] >= n)
			pos[2] = 0;
		if (pos[1] == pos[2]) {
			if (++pos[2] >= n)
				pos[2] = 0;
			if (pos[2] == pos[0] && ++pos[2] >= n)
				pos[2] = 0;
		}
	}
	return 3;
}

/* The value of a key at its d positions: the int sum of g, wrapped as
 * two's complement, then C's %. */
static inline int valueat(const struct hefunc *f, const uint32_t pos[3], int d)
{
	const unsigned char *g = f->g;
	uint32_t sum = ld32(g + 4 * (size_t)pos[0]) + ld32(g + 4 * (size_t)pos[1]);
	int32_t v;

	if (d == 3)
		sum += ld32(g + 4 * (size_t)pos[2]);
	v = toint(sum);
	if (v >= 0)
		return (int)fastmod((uint32_t)v, f->mmagic, (uint32_t)f->h.m);
	return (int)(v % f->h.m);
}

int heeval(const struct hefunc *f, const void *key, size_t len)
{
	uint32_t pos[3];
	int d = positions(f, key, len, pos);

	return d == 0 ? -1 : valueat(f, pos, d);
}

/* Keys go through in blocks: each key's bytes are fetched a block before
 * its positions are taken, and the positions' values of g are fetched for
 * the whole block before the first is read, so that the misses of many
 * keys overlap.  The hints are written out in the loop that does the work:
 * g++ takes a function of hints alone for one without effect and drops its
 * calls. */
enum { BLOCK = 16 };

void hasheval_evalrange(const struct hefunc *f, size_t from, size_t to, size_t count,
			const void *const *keys, const size_t *lens, int *out)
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
			d[i - s] = positions(f, keys[i], lens[i], p);
			if (d[i - s] != 0) {
				heprefetch(f->g + 4 * (size_t)p[0]);
				heprefetch(f->g + 4 * (size_t)p[1]);
				if (d[i - s] == 3)
					heprefetch(f->g + 4 * (size_t)p[2]);
			}
		}
		for (i = s; i < e; i++)
			out[i] = d[i - s] == 0 ? -1 : valueat(f, pos[i - s], d[i - s]);
	}
}

void heevalmany(const struct hefunc *f, size_t count, const void *const *keys, const size_t *lens,
		int *out)
{
	hasheval_evalrange(f, 0, count, count, keys, lens, out);
}
