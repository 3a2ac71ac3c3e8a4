/*
 * Lookup time of hashgen's recogniser beside gperf's in_word_set: reads a
 * stream of tokens, one per line, into one buffer, and looks each up as a
 * lexer would, by pointer and length (the tokens are not NUL-terminated).
 * First it checks every token: both must say key or not alike, and each
 * claimed key must be the token (under -DFOLD, in either case).  Then the
 * two take their rounds in turn, ours first, each REPEAT passes over the
 * same tokens in the same memory, and it prints the median over the
 * rounds of the nanoseconds a lookup of ours, then of gperf's, then the
 * count of tokens found.
 *
 *   recogdriver STREAM ROUNDS REPEAT
 *
 * Built with -DHEADER, -DLOOKUP and -DKEY (hashgen's kw.h, PREFIXlookup
 * and PREFIXkey).  Exits 2 when the stream cannot be read, 3 when gperf's
 * answer is wrong, 4 when ours is, naming the token on standard error.
 */
#define _POSIX_C_SOURCE 199309L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include HEADER

const char *in_word_set(const char *str, size_t len);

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
#define OURS(s, l) (LOOKUP((s), (l)) >= 0)
#define GPERF(s, l) (in_word_set((s), (l)) != 0)

static int before(const void *a, const void *b)
{
	double x = *(const double *)a, y = *(const double *)b;

	return x < y ? -1 : x > y;
}

/* The median of the n values at v, which it sorts. */
static double median(double *v, long n)
{
	qsort(v, (size_t)n, sizeof *v, before);
	return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

static double now(void)
{
	struct timespec t;

	clock_gettime(CLOCK_MONOTONIC, &t);
	return t.tv_sec + t.tv_nsec * 1e-9;
}

/* Whether key, ended by a NUL, is the token s[0..l-1]. */
static int same(const char *key, const char *s, size_t l)
{
	size_t j;

	if (strlen(key) != l)
		return 0;
	for (j = 0; j < l; j++) {
		int a = (unsigned char)key[j], b = (unsigned char)s[j];
#ifdef FOLD
		if (a >= 'A' && a <= 'Z')
			a += 'a' - 'A';
		if (b >= 'A' && b <= 'Z')
			b += 'a' - 'A';
#endif
		if (a != b)
			return 0;
	}
	return 1;
}

int main(int argc, char **argv)
{
	FILE *f;
	char *text, **tok;
	size_t *len;
	long size, n = 0, i, round, rounds, pass, repeat;
	unsigned long found = 0, k;
	double t, *ours, *theirs;

	if (argc != 4 || !(f = fopen(argv[1], "rb")))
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
	tok = malloc((n + 1) * sizeof *tok);
	len = malloc((n + 1) * sizeof *len);
	if (!tok || !len)
		return 2;
	for (i = 0, n = 0; i < size; n++) {
		tok[n] = text + i;
		while (text[i] != '\n')
			i++;
		len[n] = (size_t)(text + i - tok[n]);
		i++;
	}
	for (i = 0; i < n; i++) {
		int ours = LOOKUP(tok[i], len[i]);
		const char *ref = in_word_set(tok[i], len[i]);
		int oursok = ours < 0 || same(KEY(ours), tok[i], len[i]);
		int refok = !ref || same(ref, tok[i], len[i]);

		if (oursok && refok && (ours >= 0) == (ref != 0)) {
			found += ours >= 0;
			continue;
		}
		/* The one that claims a key which the token is not, or that
		 * misses one that the other rightly claims, is wrong. */
		fprintf(stderr, "recogdriver: token %ld \"%.*s\": ours %d, gperf's %s\n", i + 1, (int)len[i], tok[i],
			ours, ref ? ref : "(none)");
		return !oursok || (ref && refok) ? 4 : 3;
	}
	ours = malloc((rounds + 1) * sizeof *ours);
	theirs = malloc((rounds + 1) * sizeof *theirs);
	if (!ours || !theirs || rounds < 1)
		return 2;
	for (round = 0; round < rounds; round++) {
		ROUND(OURS);
		ours[round] = t;
		if (k != found)
			return 4;
		ROUND(GPERF);
		theirs[round] = t;
		if (k != found)
			return 3;
	}
	printf("%.3f %.3f %lu\n", n > 0 ? median(ours, rounds) * 1e9 / n / repeat : 0.0,
	       n > 0 ? median(theirs, rounds) * 1e9 / n / repeat : 0.0, found);
	return 0;
}
