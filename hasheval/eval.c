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
	const unsigned char *row = f->t, *end = f->t + f->tbytes;
	size_t tb = f->tbytes, n = len < f->cap ? len : f->cap, i;
	uint32_t s0 = 0, s1 = 0, s2 = 0, lo = f->lo, span = f->span;

	for (i = 0; i < n; i++) {
		uint32_t b = p[i];
		const unsigned char *c;

		if (b - lo > span) {
			if (b != 0)
				return -1;
			break;
		}
		c = row + 4 * b;
		s0 += ld32(c);
		s1 += ld32(c + tb);
		if (d == 3)
			s2 += ld32(c + 2 * tb);
		row += 1024;
		if (row == end)
			row = f->t;
	}
	/* A byte past the longest length is rejected, unless it ends the
	 * key. */
	if (i == n && n < len && p[n] != 0)
		return -1;
	s[0] = s0;
	s[1] = s1;
	s[2] = s2;
	return (long long)i;
}

int heeval(const struct hefunc *f, const void *key, size_t len)
{
	const unsigned char *g = f->g;
	uint32_t s[3], n = (uint32_t)f->h.n, f0, f1, f2 = 0, sum;
	long long walked;
	int32_t v;

	if (!key)
		len = 0;
	walked = f->h.d == 2 ? sums(f, key, len, s, 2) : sums(f, key, len, s, 3);
	if (walked < 0 || walked < f->minklen)
		return -1;
	f0 = fastmod(s[0], f->nmagic, n);
	f1 = fastmod(s[1], f->nmagic, n);
	if (f->h.d == 2) {
		if (f->h.loop && f1 == f0 && ++f1 >= n)
			f1 = 0;
		sum = ld32(g + 4 * (size_t)f0) + ld32(g + 4 * (size_t)f1);
	} else {
		f2 = fastmod(s[2], f->nmagic, n);
		if (f->h.loop) {
			if (f1 == f0 && ++f1 >= n)
				f1 = 0;
			if (f2 == f0 && ++f2 >= n)
				f2 = 0;
			if (f1 == f2) {
				if (++f2 >= n)
					f2 = 0;
				if (f2 == f0 && ++f2 >= n)
					f2 = 0;
			}
		}
		sum = ld32(g + 4 * (size_t)f0) + ld32(g + 4 * (size_t)f1) + ld32(g + 4 * (size_t)f2);
	}
	/* The int sum of g, wrapped as two's complement, then C's %. */
	v = toint(sum);
	if (v >= 0)
		return (int)fastmod((uint32_t)v, f->mmagic, (uint32_t)f->h.m);
	return (int)(v % f->h.m);
}
