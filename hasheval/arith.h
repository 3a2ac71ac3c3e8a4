/* The generated function's arithmetic, once for the library, hashgen and
 * the tests' oracles: the sums of a key's bytes through the tables, their
 * reduction to positions in g, the loop block that steps the positions
 * apart, and the value from the sum of g.  C and C++ alike. */
#ifndef HASHEVAL_ARITH_H
#define HASHEVAL_ARITH_H

#include <stddef.h>
#include <stdint.h>

/* x % d for any 32-bit x and d >= 1, with magic = he_modmagic(d): Lemire,
 * Kaser and Kurz's fastmod, the top 64 bits of the 96-bit product. */
static inline uint64_t he_modmagic(uint32_t d)
{
	return UINT64_MAX / d + 1;
}

static inline uint32_t he_fastmod(uint32_t x, uint64_t magic, uint32_t d)
{
	uint64_t low = magic * x;
#if defined(__SIZEOF_INT128__)
	/* One wide multiplication where the compiler has one. */
	__extension__ typedef unsigned __int128 u128;

	return (uint32_t)(((u128)low * d) >> 64);
#else
	uint64_t hi = (low >> 32) * d, lo = (low & 0xffffffffu) * d;

	return (uint32_t)((hi + (lo >> 32)) >> 32);
#endif
}

/* The int32 of two's complement bits v. */
static inline int32_t he_toint(uint32_t v)
{
	return v <= INT32_MAX ? (int32_t)v : -(int32_t)~v - 1;
}

/* The tables as a caller holds them: value k of row r for byte b is
 * base[k * table + r * row + b * byte], two's complement bits. */
struct he_tables {
	const uint32_t *base;
	size_t table, row, byte;
};

/* The d sums of the key's bytes up to len or its first NUL: the byte at
 * position i reads row i modulo maxlen, and the sums wrap as unsigned
 * ints.  Returns the bytes walked. */
static inline size_t he_sums(uint32_t s[3], const struct he_tables *t, int d, size_t maxlen,
			     const unsigned char *key, size_t len)
{
	size_t i, row = 0;
	int k;

	s[0] = s[1] = s[2] = 0;
	for (i = 0; i < len && key[i] != 0; i++) {
		for (k = 0; k < d; k++)
			s[k] += t->base[(size_t)k * t->table + row * t->row + key[i] * t->byte];
		row = row + 1 == maxlen ? 0 : row + 1;
	}
	return i;
}

/* The loop block: positions already reduced modulo n stepped forward off
 * those before them. */
static inline void he_stepapart(uint32_t pos[3], int d, uint32_t n)
{
	if (pos[1] == pos[0] && ++pos[1] >= n)
		pos[1] = 0;
	if (d == 3) {
		if (pos[2] == pos[0] && ++pos[2] >= n)
			pos[2] = 0;
		if (pos[1] == pos[2]) {
			if (++pos[2] >= n)
				pos[2] = 0;
			if (pos[2] == pos[0] && ++pos[2] >= n)
				pos[2] = 0;
		}
	}
}

/* The d positions in g of the sums s: each sum modulo n (magic is
 * he_modmagic(n)), then the loop block when loop is set. */
static inline void he_positions(uint32_t pos[3], const uint32_t s[3], int d, uint32_t n,
				uint64_t magic, int loop)
{
	pos[0] = he_fastmod(s[0], magic, n);
	pos[1] = he_fastmod(s[1], magic, n);
	pos[2] = d == 3 ? he_fastmod(s[2], magic, n) : 0;
	if (loop)
		he_stepapart(pos, d, n);
}

/* The value of a key from its d values of g: their int sum, wrapped as
 * two's complement, then C's % m (so negative for a negative sum). */
static inline int32_t he_combine(uint32_t gsum, int32_t m)
{
	return he_toint(gsum) % m;
}

#endif
