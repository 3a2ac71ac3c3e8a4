/* hashquery: answers, for each line of standard input, its index in the
 * key list of a generated hash function, or -1; with -e the function's
 * value itself. */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "hasheval.h"

static const char usage[] = "usage: hashquery [-c] description keys | hashquery -e [-c] description\n";

enum { OK = 0, USAGE = 2, FATAL = 3 };

struct query {
	struct hefunc *f;
	struct hekeys *k;
	int eval;
};

static int fail(const char *what, const char *msg)
{
	if (what)
		fprintf(stderr, "hashquery: %s: %s\n", what, msg);
	else
		fprintf(stderr, "hashquery: %s\n", msg);
	return FATAL;
}

/* A key list that begins with a UTF-8 byte-order mark: hashgen took the
 * mark as bytes of the first key, and so does the library. */
static void bomwarning(const char *path, int fd)
{
	char head[3];

	if (pread(fd, head, sizeof head, 0) == (ssize_t)sizeof head &&
	    memcmp(head, "\xef\xbb\xbf", sizeof head) == 0)
		fprintf(stderr,
			"hashquery: %s: warning: the list begins with a UTF-8 byte-order mark, "
			"which is part of its first key\n",
			path);
}

/* The key list at path, through a descriptor that the warning reads
 * too. */
static int loadkeys(struct query *q, const char *path, int flags, struct heerror *err)
{
	int fd, rc;

	do
		fd = open(path, O_RDONLY);
	while (fd < 0 && errno == EINTR);
	if (fd < 0)
		return heloadkeys(&q->k, q->f, path, flags, err);
	rc = heloadkeysfd(&q->k, q->f, fd, flags, err);
	if (rc == HE_OK)
		bomwarning(path, fd);
	close(fd);
	return rc;
}

static int syntax(const char *msg, const char *arg)
{
	fprintf(stderr, "hashquery: %s%s\n%s", msg, arg, usage);
	return USAGE;
}

static int answer(const struct query *q, const char *line, size_t len)
{
	int v = q->eval ? heeval(q->f, line, len) : helookup(q->k, line, len);

	return printf("%d\n", v) < 0 ? -1 : 0;
}

/* Answers the lines that end in buf[0..have), BATCH at a time through the
 * batch calls, which fetch the memory of many lines at once; *done is
 * where the first line not ended starts.  -1 when a write fails. */
enum { BATCH = 256 };

static int answerlines(const struct query *q, const char *buf, size_t have, size_t *done)
{
	const void *key[BATCH];
	size_t len[BATCH], n = 0, at = 0, i;
	int out[BATCH];
	const char *nl;

	do {
		nl = at < have ? memchr(buf + at, '\n', have - at) : NULL;
		if (nl) {
			key[n] = buf + at;
			len[n++] = (size_t)(nl - (buf + at));
			at = (size_t)(nl - buf) + 1;
		}
		if (n == BATCH || (!nl && n > 0)) {
			if (q->eval)
				heevalmany(q->f, n, key, len, out);
			else
				helookupmany(q->k, n, key, len, out);
			for (i = 0; i < n; i++)
				if (printf("%d\n", out[i]) < 0)
					return -1;
			n = 0;
		}
	} while (nl);
	*done = at;
	return 0;
}

/* Answers every line of standard input; the last may lack its newline.
 * Output is flushed before each read, so that a script that writes one
 * line and waits gets its answer. */
static int answerall(const struct query *q)
{
	size_t cap = 1 << 16, have = 0, start;
	char *buf = malloc(cap), *more;
	int rc = OK;

	if (!buf)
		return fail(NULL, "no memory for the input");
	for (;;) {
		ssize_t got;

		if (fflush(stdout) != 0) {
			rc = fail("standard output", strerror(errno));
			break;
		}
		if (have == cap) {
			if (!(more = realloc(buf, cap * 2))) {
				rc = fail(NULL, "no memory for a line of the input");
				break;
			}
			buf = more;
			cap *= 2;
		}
		got = read(0, buf + have, cap - have);
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0) {
			rc = fail("standard input", strerror(errno));
			break;
		}
		if (got == 0) {
			if (have > 0 && answer(q, buf, have) != 0)
				rc = fail("standard output", strerror(errno));
			break;
		}
		have += (size_t)got;
		if (answerlines(q, buf, have, &start) != 0) {
			rc = fail("standard output", strerror(errno));
			break;
		}
		memmove(buf, buf + start, have - start);
		have -= start;
	}
	free(buf);
	if (rc == OK && fflush(stdout) != 0)
		rc = fail("standard output", strerror(errno));
	return rc;
}

int main(int argc, char **argv)
{
	struct query q = { NULL, NULL, 0 };
	struct heerror err;
	int flags = 0, i, rc;
	const char *o;

	for (i = 1; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; i++) {
		if (strcmp(argv[i], "--") == 0) {
			i++;
			break;
		}
		for (o = argv[i] + 1; *o; o++) {
			if (*o == 'c') {
				flags |= HE_CHECK;
			} else if (*o == 'e') {
				q.eval = 1;
			} else if (*o == 'h') {
				fputs(usage, stdout);
				return fflush(stdout) == 0 ? OK : FATAL;
			} else {
				char opt[2] = { *o, '\0' };

				return syntax("unknown option -", opt);
			}
		}
	}
	if (argc - i != (q.eval ? 1 : 2))
		return syntax(q.eval ? "-e takes one operand, the description" :
				       "two operands: the description and its keys", "");
	if (heload(&q.f, argv[i], flags, &err) != HE_OK)
		return fail(argv[i], err.msg);
	if (!q.eval && loadkeys(&q, argv[i + 1], flags, &err) != HE_OK) {
		hefree(q.f);
		return fail(argv[i + 1], err.msg);
	}
	rc = answerall(&q);
	hekeysfree(q.k);
	hefree(q.f);
	return rc;
}
