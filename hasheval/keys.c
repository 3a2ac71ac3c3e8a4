/* The key list: one slot a key, in the order of the values, so that a
 * lookup reads the key's slot and, for a key too long for one, its bytes
 * in one pool.
 *
 * A slot of 16 or 32 bytes holds a key shorter than itself: its length in
 * the first byte, then its bytes.  A longer key's slot holds the byte 0xff
 * and, at byte 8, its record: its offset in the pool << 16 | its length.
 * The widest slot that keeps the list within its bytes and 8 bytes a key
 * is chosen; when none does, slots are records of 8 bytes alone. */
#define _POSIX_C_SOURCE 200809L
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "file.h"
#include "func.h"

enum { MAXKEY = 4095, LENBITS = 16, LONG = 0xff };

struct hekeys {
	const struct hefunc *f;
	unsigned char *slot;        /* count slots of width bytes */
	size_t width;               /* 32, 16, or 8 for records alone */
	size_t count;
	const unsigned char *pool;  /* the keys too long for a slot */
	size_t poolsize;
	void *own;                  /* the pool when copied, or NULL */
};

static uint64_t ld64(const unsigned char *p)
{
	return (uint64_t)ld32(p) | (uint64_t)ld32(p + 4) << 32;
}

static void st64(unsigned char *p, uint64_t v)
{
	st32(p, (uint32_t)v);
	st32(p + 4, (uint32_t)(v >> 32));
}

/* The lines of a list as far as they are scanned: checked and counted,
 * with the bytes of the keys too long for slots of 16 and 32 bytes. */
struct scan {
	size_t at;      /* where the first line not yet scanned starts */
	size_t lines, over[2];
};

/* Scans the lines from s->at on; with more, a last line without its
 * newline may still get one.  A fault is the first in the list, and no
 * byte after it can change it. */
static int scanlines(struct scan *s, int32_t m, const unsigned char *data, size_t size, int more,
		     struct heerror *err)
{
	const unsigned char *p = data + s->at, *end = data + size, *q, *nul;

	for (; p < end; p = q + 1) {
		size_t w = (size_t)(end - p) > MAXKEY + 1 ? MAXKEY + 1 : (size_t)(end - p), len;
		long long at = (long long)(p - data);

		if (s->lines == (size_t)m)
			return hasheval_seterr(err, HE_EKEYS, at,
					       "the list goes on past the function's %d keys (its m) "
					       "at line %zu", m, s->lines + 1);
		q = memchr(p, '\n', w);
		len = q ? (size_t)(q - p) : w;
		if ((nul = memchr(p, 0, len)) != NULL)
			return hasheval_seterr(err, HE_EKEYS, (long long)(nul - data),
					       "line %zu holds a NUL byte, at byte %zu", s->lines + 1,
					       (size_t)(nul - data));
		if (len > MAXKEY)
			return hasheval_seterr(err, HE_EKEYS, at, "line %zu is longer than %d bytes",
					       s->lines + 1, MAXKEY);
		if (!q) {
			if (more)
				return HE_OK;
			return hasheval_seterr(err, HE_EKEYS, at, "line %zu does not end with a newline",
					       s->lines + 1);
		}
		s->lines++;
		s->over[0] += len > 15 ? len : 0;
		s->over[1] += len > 31 ? len : 0;
		s->at = (size_t)(q + 1 - data);
	}
	if (!more && s->lines != (size_t)m && !(s->lines == 0 && m == 1))
		return hasheval_seterr(err, HE_EKEYS, -1, "the list has %zu keys, the function %d (its m)",
				       s->lines, m);
	return HE_OK;
}

/* The slots of the list in data, scanned; with inplace the long keys stay
 * in data. */
static int build(struct hekeys *k, const struct scan *sc, const unsigned char *data, size_t size,
		 int inplace, struct heerror *err)
{
	size_t lines = sc->lines, i, start, at = 0;
	unsigned char *pool = NULL;

	/* Within the list's bytes (a byte a key more than its keys) and 8 a
	 * key. */
	if (32 * lines + sc->over[1] <= size + 7 * lines) {
		k->width = 32;
		k->poolsize = sc->over[1];
	} else if (16 * lines + sc->over[0] <= size + 7 * lines) {
		k->width = 16;
		k->poolsize = sc->over[0];
	} else {
		k->width = 8;
		k->poolsize = size - lines;
	}
	k->count = lines;
	/* An empty list too has a slot, zeroed, so that no allocation is of
	 * no bytes. */
	if (!(k->slot = hasheval_bigalloc((lines ? lines : 1) * k->width)) ||
	    (!inplace && k->poolsize > 0 && !(pool = k->own = hasheval_bigalloc(k->poolsize))))
		return hasheval_seterr(err, HE_ENOMEM, -1, "no memory for the slots of %zu keys", lines);
	memset(k->slot, 0, (lines ? lines : 1) * k->width);
	k->pool = inplace ? data : pool;
	for (i = 0, start = 0; i < lines; i++) {
		const unsigned char *key = data + start;
		size_t len = (size_t)((const unsigned char *)memchr(key, '\n', size - start) - key);
		unsigned char *s = k->slot + i * k->width;

		if (k->width > 8 && len < k->width) {
			s[0] = (unsigned char)len;
			memcpy(s + 1, key, len);
		} else {
			size_t off = inplace ? start : at;

			if (!inplace && len > 0)
				memcpy(pool + at, key, len);
			at += len;
			if (k->width > 8)
				s[0] = LONG;
			st64(s + (k->width > 8 ? 8 : 0), (uint64_t)off << LENBITS | len);
		}
		start += len + 1;
	}
	if (inplace)
		k->poolsize = 0;
	return HE_OK;
}

/* HE_CHECK: every key has its value. */
static int checkkeys(const struct hekeys *k, const unsigned char *data, size_t size,
		     struct heerror *err)
{
	size_t i, start;

	for (i = 0, start = 0; i < k->count; i++) {
		const unsigned char *key = data + start;
		size_t len = (size_t)((const unsigned char *)memchr(key, '\n', size - start) - key);
		int v = heeval(k->f, key, len);

		if (v < 0 || (size_t)v != i)
			return hasheval_seterr(err, HE_EKEYS, (long long)start,
					       "the key on line %zu has the value %d, not %zu", i + 1, v, i);
		start += len + 1;
	}
	return HE_OK;
}

/* The list in data, scanned up to sc->at already, more bytes after it when
 * more. */
static int loadlist(struct hekeys **out, const struct hefunc *f, struct scan *sc,
		    const unsigned char *data, size_t size, int more, int flags,
		    struct heerror *err)
{
	static const unsigned char none[1];
	struct hekeys *k;
	int rc;

	/* An empty list may come without bytes. */
	if (!data)
		data = none;
	if ((rc = scanlines(sc, f->h.m, data, size, more, err)) != HE_OK)
		return rc;
	if (!(k = calloc(1, sizeof *k)))
		return hasheval_seterr(err, HE_ENOMEM, -1, "no memory for the key list");
	k->f = f;
	rc = build(k, sc, data, size, flags & HE_INPLACE, err);
	if (rc == HE_OK && (flags & HE_CHECK))
		rc = checkkeys(k, data, size, err);
	if (rc != HE_OK) {
		hekeysfree(k);
		return rc;
	}
	*out = k;
	return HE_OK;
}

/* While a list is read: stops at its first fault, else reads up to the
 * most that m lines take and one byte more. */
struct readneed {
	struct scan sc;
	int32_t m;
};

static int needkeys(void *ctx, const unsigned char *data, size_t size, uint64_t *limit)
{
	struct readneed *r = ctx;

	if (scanlines(&r->sc, r->m, data, size, 1, NULL) != HE_OK)
		return 1;
	*limit = (uint64_t)r->m * (MAXKEY + 1) + 1;
	return 0;
}

int heloadkeysfd(struct hekeys **out, const struct hefunc *f, int fd, int flags,
		 struct heerror *err)
{
	struct readneed need = { { 0, 0, { 0, 0 } }, 0 };
	struct hefile file;
	int rc;

	if (!out || !f)
		return hasheval_seterr(err, HE_EINVAL, -1, "a null pointer for the list or the function");
	*out = NULL;
	if ((rc = hasheval_badflags(flags, HE_CHECK | HE_COPY, err)) != HE_OK)
		return rc;
	need.m = f->h.m;
	if ((rc = hasheval_readfd(&file, fd, flags & HE_COPY, needkeys, &need, err)) != HE_OK)
		return rc;
	/* The slots and the pool are copies: the file goes.  A mapped file is
	 * scanned from its start. */
	if (file.map)
		memset(&need.sc, 0, sizeof need.sc);
	rc = loadlist(out, f, &need.sc, file.data, file.size, file.more, flags, err);
	hasheval_closefile(&file);
	return rc;
}

int heloadkeys(struct hekeys **out, const struct hefunc *f, const char *path, int flags,
	       struct heerror *err)
{
	int fd, rc;

	if (!out || !f)
		return hasheval_seterr(err, HE_EINVAL, -1, "a null pointer for the list or the function");
	*out = NULL;
	if ((rc = hasheval_badflags(flags, HE_CHECK | HE_COPY, err)) != HE_OK)
		return rc;
	if ((rc = hasheval_open(path, &fd, err)) != HE_OK)
		return rc;
	rc = heloadkeysfd(out, f, fd, flags, err);
	close(fd);
	return rc;
}

int heloadkeysmem(struct hekeys **out, const struct hefunc *f, const void *data, size_t size,
		  int flags, struct heerror *err)
{
	struct scan sc = { 0, 0, { 0, 0 } };
	int rc;

	if (!out || !f || (!data && size > 0))
		return hasheval_seterr(err, HE_EINVAL, -1,
				       "a null pointer for the list, the function or the data");
	*out = NULL;
	if ((rc = hasheval_badflags(flags, HE_CHECK | HE_INPLACE, err)) != HE_OK)
		return rc;
	return loadlist(out, f, &sc, data, size, 0, flags, err);
}

void hekeysfree(struct hekeys *k)
{
	if (!k)
		return;
	free(k->own);
	free(k->slot);
	free(k);
}

/* The slot of key h, or NULL when h names no key. */
static const unsigned char *slotof(const struct hekeys *k, int h)
{
	return h >= 0 && (size_t)h < k->count ? k->slot + (size_t)h * k->width : NULL;
}

/* Whether the len bytes at a and b are the same: under 32 bytes, the
 * widest words that fit from each end, so that no byte past either is
 * read and no loop or call is taken. */
static int same(const unsigned char *a, const void *key, size_t len)
{
	const unsigned char *b = key;

	if (len >= 32)
		return memcmp(a, b, len) == 0;
	if (len >= 16)
		return ((ld64(a) ^ ld64(b)) | (ld64(a + 8) ^ ld64(b + 8)) |
			(ld64(a + len - 16) ^ ld64(b + len - 16)) | (ld64(a + len - 8) ^ ld64(b + len - 8))) == 0;
	if (len >= 8)
		return ((ld64(a) ^ ld64(b)) | (ld64(a + len - 8) ^ ld64(b + len - 8))) == 0;
	if (len >= 4)
		return ((ld32(a) ^ ld32(b)) | (ld32(a + len - 4) ^ ld32(b + len - 4))) == 0;
	if (len > 0)
		return ((a[0] ^ b[0]) | (a[len / 2] ^ b[len / 2]) | (a[len - 1] ^ b[len - 1])) == 0;
	return 1;
}

/* Whether the len bytes at key are the key h of the list. */
static int match(const struct hekeys *k, int h, const void *key, size_t len)
{
	const unsigned char *s = slotof(k, h);
	uint64_t r;

	if (!s)
		return 0;
	if (k->width > 8 && s[0] != LONG)
		return s[0] == len && same(s + 1, key, len);
	r = ld64(s + (k->width > 8 ? 8 : 0));
	return (r & ((1u << LENBITS) - 1)) == len &&
	       (len == 0 || same(k->pool + (r >> LENBITS), key, len));
}

int helookup(const struct hekeys *k, const void *key, size_t len)
{
	int h = heeval(k->f, key, len);

	return match(k, h, key, len) ? h : -1;
}

/* The keys go through in runs: the values of a run are taken and its slots
 * fetched before the run before it is compared, so that the slots' misses
 * overlap the next run's evaluation.  (The hints stay in a function with
 * effects, as in heevalmany.) */
enum { RUN = 64 };

static void evalrun(const struct hekeys *k, size_t s, size_t e, size_t count,
		    const void *const *keys, const size_t *lens, int *out)
{
	const unsigned char *slot;
	size_t i;

	hasheval_evalrange(k->f, s, e, count, keys, lens, out);
	for (i = s; i < e; i++)
		if ((slot = slotof(k, out[i])) != NULL)
			heprefetch(slot);
}

void helookupmany(const struct hekeys *k, size_t count, const void *const *keys, const size_t *lens,
		  int *out)
{
	size_t s, e, next, i;

	e = count > RUN ? RUN : count;
	evalrun(k, 0, e, count, keys, lens, out);
	for (s = 0; s < count; s = e, e = next) {
		next = count - e > RUN ? e + RUN : count;
		if (e < count)
			evalrun(k, e, next, count, keys, lens, out);
		for (i = s; i < e; i++)
			if (!match(k, out[i], keys[i], lens[i]))
				out[i] = -1;
	}
}

size_t hekeycount(const struct hekeys *k)
{
	return k->count;
}

size_t hekeysmemory(const struct hekeys *k)
{
	return sizeof *k + k->count * k->width + k->poolsize;
}
