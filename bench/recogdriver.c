/*
 * Lookup time of a recogniser: reads a stream of tokens, one per line,
 * into one buffer, and looks each up as a lexer would, by pointer and
 * length (the tokens are not NUL-terminated, except for the emitted
 * function alone, which reads to a NUL).  Prints the fewest nanoseconds a
 * lookup over the rounds, each REPEAT passes over the stream, and the count
 * of tokens found in a pass.
 *
 *   recogdriver STREAM ROUNDS REPEAT [random]
 *
 * With "random", the tokens stay where they are in the buffer and are
 * visited in a random order (fixed seed), so that each token is a cache
 * miss of its own, as in a large input.
 *
 * Built with one of: -DOURS (PREFIXlookup of hashgen's recogniser, with
 * -DHEADER and -DLOOKUP), -DGPERF (the reference's in_word_set), -DHASH
 * (hashout's function alone, on NUL-terminated tokens).  With two of them
 * (-DOURS first), or with -DOURS and a second recogniser of another prefix
 * (-DHEADER2 and -DLOOKUP2), the two take their rounds in turn on the same
 * tokens in the same memory, and the line gives the first's figures, then
 * the second's, then the median over the rounds (at most 99) of the
 * first's time over the second's.
 */
#define _POSIX_C_SOURCE 199309L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#if defined(OURS)
#include HEADER
#define FOUND(s, len) (LOOKUP((s), (len)) >= 0)
#endif
#if defined(HEADER2)
#include HEADER2
#define SECOND(s, len) (LOOKUP2((s), (len)) >= 0)
#endif
#if defined(GPERF)
const char *in_word_set(const char *str, size_t len);
#if defined(FOUND)
#define SECOND(s, len) (in_word_set((s), (len)) != 0)
#else
#define FOUND(s, len) (in_word_set((s), (len)) != 0)
#endif
#endif
#if defined(HASH)
int hash(const unsigned char *key);
#if defined(FOUND)
#define SECOND(s, len) (hash((const unsigned char *)(s)) >= 0)
#else
#define FOUND(s, len) (hash((const unsigned char *)(s)) >= 0)
#endif
#endif
#if defined(SECOND)
#define PAIR
#endif

/* One round of found over the tokens, repeat passes: its time in t, the
 * tokens found a pass in k. */
#define ROUND(found)                                          \
	do {                                                  \
		k = 0;                                        \
		t = now();                                    \
		for (pass = 0; pass < repeat; pass++)         \
			for (i = 0; i < n; i++)               \
				k += found(tok[i], len[i]);   \
		t = now() - t;                                \
		k /= repeat;                                  \
	} while (0)

static double now(void)
{
	struct timespec t;

	clock_gettime(CLOCK_MONOTONIC, &t);
	return t.tv_sec + t.tv_nsec * 1e-9;
}

int main(int argc, char **argv)
{
	FILE *f;
	char *text, **tok;
	size_t *len;
	long size, n = 0, i, round, rounds, pass, repeat;
	unsigned long found = 0;
	unsigned long long seed = 88172645463325252ull;
	double t, best = 1e30;
#ifdef PAIR
	unsigned long found2 = 0;
	double best2 = 1e30, first, ratio[99];
	int ratios = 0, j;
#endif

	if (argc < 4 || !(f = fopen(argv[1], "rb")))
		return 2;
	rounds = atol(argv[2]);
	repeat = atol(argv[3]);
	fseek(f, 0, SEEK_END);
	size = ftell(f);
	rewind(f);
	text = malloc(size + 1);
	if (!text || fread(text, 1, size, f) != (size_t)size)
		return 2;
	for (i = 0; i < size; i++)
		n += text[i] == '\n';
	tok = malloc(n * sizeof *tok);
	len = malloc(n * sizeof *len);
	for (i = 0, n = 0; i < size; n++) {
		tok[n] = text + i;
		while (text[i] != '\n')
			i++;
#ifdef HASH
		text[i] = '\0';
#endif
		len[n] = (size_t)(text + i - tok[n]);
		i++;
	}
	if (argc > 4 && strcmp(argv[4], "random") == 0)
		for (i = n - 1; i > 0; i--) {
			long j;
			char *p;
			size_t l;

			seed ^= seed << 13;
			seed ^= seed >> 7;
			seed ^= seed << 17;
			j = (long)(seed % (unsigned long long)(i + 1));
			p = tok[i], tok[i] = tok[j], tok[j] = p;
			l = len[i], len[i] = len[j], len[j] = l;
		}
	for (round = 0; round < rounds; round++) {
		unsigned long k;

		ROUND(FOUND);
		if (t < best)
			best = t;
		found = k;
#ifdef PAIR
		first = t;
		ROUND(SECOND);
		if (t < best2)
			best2 = t;
		found2 = k;
		/* Kept in order as they come. */
		if (ratios < 99 && t > 0) {
			for (j = ratios++; j > 0 && ratio[j - 1] > first / t; j--)
				ratio[j] = ratio[j - 1];
			ratio[j] = first / t;
		}
#endif
	}
	printf("%.3f %lu", n > 0 ? best * 1e9 / n / repeat : 0.0, found);
#ifdef PAIR
	printf(" %.3f %lu %.4f", n > 0 ? best2 * 1e9 / n / repeat : 0.0, found2,
	       ratios == 0 ? 0.0 : ratios % 2 ? ratio[ratios / 2] : (ratio[ratios / 2 - 1] + ratio[ratios / 2]) / 2);
#endif
	printf("\n");
	return 0;
}
