/* The key list: the keys' bytes in one pool, as the list file has them,
 * and one 8-byte record a key, its offset and length, so that a lookup
 * reads the record and then the key. */
#define _POSIX_C_SOURCE 200809L
#include <stdlib.h>
#include <string.h>

#include "file.h"
#include "func.h"

enum { MAXKEY = 4095, LENBITS = 16 };

struct hekeys {
	const struct hefunc *f;
	const unsigned char *pool;
	uint64_t *rec;   /* offset << LENBITS | length */
	size_t count;
	size_t poolsize;
	struct hefile file;  /* the list as read or mapped */
	void *copy;          /* the pool copied from memory, or NULL */
};

/* The line that holds byte at, counted from 1. */
static size_t lineof(const unsigned char *data, size_t at)
{
	size_t line = 1;
	const unsigned char *p = data, *end = data + at, *q;

	while ((q = memchr(p, '\n', (size_t)(end - p))) != NULL) {
		line++;
		p = q + 1;
	}
	return line;
}

/* Splits the pool into the records and checks the list against f. */
static int split(struct hekeys *k, int flags, struct heerror *err)
{
	const unsigned char *data = k->pool, *p, *nul, *q;
	size_t size = k->poolsize, lines = 0, i, start;
	int32_t m = k->f->h.m;

	if (size > 0 && (nul = memchr(data, 0, size)) != NULL) {
		size_t at = (size_t)(nul - data);

		return heseterr(err, HE_EKEYS, (long long)at,
			      "line %zu holds a NUL byte, at byte %zu", lineof(data, at), at);
	}
	for (p = data; (q = memchr(p, '\n', (size_t)(data + size - p))) != NULL; p = q + 1)
		lines++;
	if (p != data + size)
		return heseterr(err, HE_EKEYS, (long long)(p - data),
			      "line %zu does not end with a newline", lines + 1);
	if (lines != (size_t)m && !(lines == 0 && m == 1))
		return heseterr(err, HE_EKEYS, -1,
			      "the list has %zu keys, the function %d (its m)", lines, m);
	k->rec = hebigalloc((lines > 0 ? lines : 1) * sizeof *k->rec);
	if (!k->rec)
		return heseterr(err, HE_ENOMEM, -1, "no memory for %zu key records", lines);
	k->count = lines;
	for (i = 0, start = 0; i < lines; i++) {
		size_t len = (size_t)((const unsigned char *)memchr(data + start, '\n',
								    size - start) - (data + start));

		if (len > MAXKEY)
			return heseterr(err, HE_EKEYS, (long long)start,
				      "line %zu is %zu bytes long, above %d", i + 1, len, MAXKEY);
		k->rec[i] = (uint64_t)start << LENBITS | len;
		start += len + 1;
	}
	if (flags & HE_CHECK)
		for (i = 0; i < lines; i++) {
			uint64_t r = k->rec[i];
			int v = heeval(k->f, data + (r >> LENBITS), (size_t)(r & ((1u << LENBITS) - 1)));

			if (v < 0 || (size_t)v != i)
				return heseterr(err, HE_EKEYS, (long long)(r >> LENBITS),
					      "the key on line %zu has the value %d, not %zu", i + 1,
					      v, i);
		}
	return HE_OK;
}

static struct hekeys *newkeys(const struct hefunc *f, struct heerror *err)
{
	struct hekeys *k = calloc(1, sizeof *k);

	if (!k)
		heseterr(err, HE_ENOMEM, -1, "no memory for the key list");
	else
		k->f = f;
	return k;
}

static int finish(struct hekeys **out, struct hekeys *k, int flags, struct heerror *err)
{
	int rc = split(k, flags, err);

	if (rc != HE_OK) {
		hekeysfree(k);
		return rc;
	}
	*out = k;
	return HE_OK;
}

int heloadkeys(struct hekeys **out, const struct hefunc *f, const char *path, int flags,
	   struct heerror *err)
{
	struct hekeys *k;
	int rc;

	if (!out || !f)
		return heseterr(err, HE_EINVAL, -1, "a null pointer for the list or the function");
	*out = NULL;
	if (!(k = newkeys(f, err)))
		return HE_ENOMEM;
	if ((rc = heopenfile(&k->file, path, flags & HE_COPY, err)) != HE_OK) {
		hekeysfree(k);
		return rc;
	}
	k->pool = k->file.data;
	k->poolsize = k->file.size;
	return finish(out, k, flags, err);
}

int heloadkeysmem(struct hekeys **out, const struct hefunc *f, const void *data, size_t size,
	      int flags, struct heerror *err)
{
	struct hekeys *k;

	if (!out || !f || (!data && size > 0))
		return heseterr(err, HE_EINVAL, -1,
			      "a null pointer for the list, the function or the data");
	*out = NULL;
	if (!(k = newkeys(f, err)))
		return HE_ENOMEM;
	k->pool = data;
	k->poolsize = size;
	if (!(flags & HE_INPLACE) && size > 0) {
		if (!(k->copy = hebigalloc(size))) {
			hekeysfree(k);
			return heseterr(err, HE_ENOMEM, -1, "no memory for %zu bytes of keys", size);
		}
		memcpy(k->copy, data, size);
		k->pool = k->copy;
	}
	return finish(out, k, flags, err);
}

void hekeysfree(struct hekeys *k)
{
	if (!k)
		return;
	heclosefile(&k->file);
	free(k->copy);
	free(k->rec);
	free(k);
}

int helookup(const struct hekeys *k, const void *key, size_t len)
{
	int h = heeval(k->f, key, len);
	uint64_t r;

	if (h < 0 || (size_t)h >= k->count)
		return -1;
	r = k->rec[h];
	if ((r & ((1u << LENBITS) - 1)) != len ||
	    (len > 0 && memcmp(k->pool + (r >> LENBITS), key, len) != 0))
		return -1;
	return h;
}

size_t hekeycount(const struct hekeys *k)
{
	return k->count;
}

size_t hekeysmemory(const struct hekeys *k)
{
	return sizeof *k + k->poolsize + k->count * sizeof *k->rec;
}
