/* Threads evaluating one loaded function and one key list at once: each
 * answers every key and a non-key, one by one and all at once, and must
 * agree with the answers taken before the threads started.
 *
 *   threads DESCRIPTION KEYS */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "hasheval.h"

enum { THREADS = 8, ROUNDS = 20 };

struct shared {
	const struct hefunc *f;
	const struct hekeys *k;
	char **key;
	const void **keyp;  /* the same keys, for the batch calls */
	size_t *len;
	int *want;
	size_t count;
	int bad[THREADS];
};

struct job {
	struct shared *s;
	int id;
};

static void *work(void *arg)
{
	struct job *j = arg;
	struct shared *s = j->s;
	size_t i;
	int r, *out = malloc(s->count * sizeof *out + 1);

	if (!out) {
		s->bad[j->id]++;
		return NULL;
	}
	for (r = 0; r < ROUNDS; r++) {
		heevalmany(s->f, s->count, s->keyp, s->len, out);
		for (i = 0; i < s->count; i++)
			s->bad[j->id] += out[i] != s->want[i];
		helookupmany(s->k, s->count, s->keyp, s->len, out);
		for (i = 0; i < s->count; i++)
			s->bad[j->id] += out[i] != (int)i;
		for (i = 0; i < s->count; i++) {
			size_t at = (i * 7 + (size_t)j->id) % s->count;

			/* The key less its last byte is not the key. */
			if (helookup(s->k, s->key[at], s->len[at]) != (int)at ||
			    heeval(s->f, s->key[at], s->len[at]) != s->want[at] ||
			    (s->len[at] > 0 && helookup(s->k, s->key[at], s->len[at] - 1) == (int)at))
				s->bad[j->id]++;
		}
	}
	free(out);
	return NULL;
}

int main(int argc, char **argv)
{
	struct shared s;
	struct hefunc *f;
	struct hekeys *k;
	struct heerror err;
	struct job jobs[THREADS];
	pthread_t t[THREADS];
	FILE *in;
	char line[4097];
	size_t cap = 0;
	int i, bad = 0;

	if (argc != 3)
		return 2;
	if (heload(&f, argv[1], 0, &err) != HE_OK || heloadkeys(&k, f, argv[2], HE_CHECK, &err) != HE_OK) {
		fprintf(stderr, "threads: %s\n", err.msg);
		return 1;
	}
	memset(&s, 0, sizeof s);
	s.f = f;
	s.k = k;
	if (!(in = fopen(argv[2], "r")))
		return 1;
	while (fgets(line, sizeof line, in)) {
		if (s.count == cap) {
			cap = cap ? 2 * cap : 1024;
			s.key = realloc(s.key, cap * sizeof *s.key);
			s.len = realloc(s.len, cap * sizeof *s.len);
			s.want = realloc(s.want, cap * sizeof *s.want);
			if (!s.key || !s.len || !s.want)
				return 1;
		}
		s.len[s.count] = strcspn(line, "\n");
		s.key[s.count] = malloc(s.len[s.count] + 1);
		memcpy(s.key[s.count], line, s.len[s.count] + 1);
		s.want[s.count] = heeval(f, line, s.len[s.count]);
		s.count++;
	}
	fclose(in);
	if (!(s.keyp = malloc(s.count * sizeof *s.keyp + 1)))
		return 1;
	for (size_t n = 0; n < s.count; n++)
		s.keyp[n] = s.key[n];
	for (i = 0; i < THREADS; i++) {
		jobs[i].s = &s;
		jobs[i].id = i;
		if (pthread_create(&t[i], NULL, work, &jobs[i]) != 0)
			return 1;
	}
	for (i = 0; i < THREADS; i++) {
		pthread_join(t[i], NULL);
		bad += s.bad[i];
	}
	printf("threads: %d threads, %zu keys, %d wrong answers\n", THREADS, s.count, bad);
	hekeysfree(k);
	hefree(f);
	for (size_t n = 0; n < s.count; n++)
		free(s.key[n]);
	free(s.key);
	free(s.keyp);
	free(s.len);
	free(s.want);
	return bad != 0;
}
