/*
 * Lookup time of a generated function: reads keys, one per line, puts them
 * in a random order (fixed seed), and prints the mean nanoseconds a lookup
 * over several rounds, and a checksum of a round's values.
 *
 *   lookuptime KEYS            with the emitted hash() linked in (-DOURS)
 *   lookuptime KEYS MPHFILE    with a function of the reference library
 */
#define _POSIX_C_SOURCE 199309L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#ifdef OURS
int hash(const unsigned char *key);
#define LOOKUP(k, len) hash((const unsigned char *)(k))
#else
#include <cmph.h>
static cmph_t *mph;
#define LOOKUP(k, len) (int)cmph_search(mph, (k), (cmph_uint32)(len))
#endif

static double now(void)
{
	struct timespec t;

	clock_gettime(CLOCK_MONOTONIC, &t);
	return t.tv_sec + t.tv_nsec * 1e-9;
}

int main(int argc, char **argv)
{
	FILE *f;
	char *text, **key;
	int *len;
	long size, n = 0, i, round, rounds;
	unsigned long long s = 88172645463325252ull, sum = 0;
	double start, best = 1e30;

	if (argc < 2 || !(f = fopen(argv[1], "rb")))
		return 2;
#ifndef OURS
	{
		FILE *m;

		if (argc < 3 || !(m = fopen(argv[2], "rb")) || !(mph = cmph_load(m)))
			return 2;
		fclose(m);
	}
#endif
	fseek(f, 0, SEEK_END);
	size = ftell(f);
	rewind(f);
	text = malloc(size + 1);
	if (!text || fread(text, 1, size, f) != (size_t)size)
		return 2;
	for (i = 0; i < size; i++)
		n += text[i] == '\n';
	key = malloc(n * sizeof *key);
	len = malloc(n * sizeof *len);
	for (i = 0, n = 0; i < size; n++) {
		key[n] = text + i;
		while (text[i] != '\n')
			i++;
		text[i] = '\0';
		len[n] = (int)(text + i - key[n]);
		i++;
	}
	for (i = n - 1; i > 0; i--) {
		long j;
		char *k;
		int l;

		s ^= s << 13;
		s ^= s >> 7;
		s ^= s << 17;
		j = (long)(s % (unsigned long long)(i + 1));
		k = key[i], key[i] = key[j], key[j] = k;
		l = len[i], len[i] = len[j], len[j] = l;
	}
	rounds = n > 0 ? 20000000 / n + 3 : 1;
	for (round = 0; round < rounds; round++) {
		start = now();
		for (i = 0; i < n; i++)
			sum += (unsigned)LOOKUP(key[i], len[i]);
		start = now() - start;
		if (start < best)
			best = start;
	}
	/* One round's checksum: every round sums the same values. */
	printf("%.2f %llu\n", n > 0 ? best * 1e9 / n : 0.0, sum / (unsigned long long)rounds);
	return 0;
}
