/* Loading a description: the mode flag, the header, g and the tables, text
 * or binary, with every check that the evaluation relies on. */
#define _POSIX_C_SOURCE 200809L
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "file.h"
#include "func.h"
#include "text.h"

static const char *const headnames[] = {
	"d", "n", "m", "c", "maxlen", "minklen", "maxklen",
	"minchar", "maxchar", "loop", "numiter", "hasseed", "seed",
};
enum { NHEAD = 13 };

/* The header's byte offsets in the binary encoding, from its first byte. */
static const int headat[] = { 0, 4, 8, 12, 20, 24, 28, 32, 36, 40, 44, 48, 52 };

/* Names value k of the description (0 the first header value) into s. */
static const char *valuename(char *s, size_t size, const struct heheader *h, uint64_t k)
{
	uint64_t row = (uint64_t)h->maxlen * 256;

	if (k < NHEAD)
		return headnames[k];
	k -= NHEAD;
	if (k < (uint64_t)h->n) {
		snprintf(s, size, "g[%llu]", (unsigned long long)k);
		return s;
	}
	k -= (uint64_t)h->n;
	snprintf(s, size, "T%llu row %llu column %llu", (unsigned long long)(k / row),
		 (unsigned long long)(k % row / 256), (unsigned long long)(k % 256));
	return s;
}

/* The values of g and the tables. */
static uint64_t valuecount(const struct heheader *h)
{
	return (uint64_t)h->n + (uint64_t)h->d * (uint64_t)h->maxlen * 256;
}

static void setheader(struct heheader *h, int k, int32_t v)
{
	int32_t *slot[NHEAD] = {
		&h->d, &h->n, &h->m, NULL, &h->maxlen, &h->minklen, &h->maxklen,
		&h->minchar, &h->maxchar, &h->loop, &h->numiter, &h->hasseed, &h->seed,
	};

	if (slot[k])
		*slot[k] = v;
}

/* The header values that the evaluation cannot take; at[k] is the byte of
 * value k. */
static int checkheader(const struct heheader *h, const long long *at, struct heerror *err)
{
	if (h->d != 2 && h->d != 3)
		return heseterr(err, HE_ERANGE, at[0], "d is %d, not 2 or 3; reading d at byte %lld",
			      h->d, at[0]);
	if (h->n < 1)
		return heseterr(err, HE_ERANGE, at[1], "n is %d, not positive; reading n at byte %lld",
			      h->n, at[1]);
	if (h->m < 1)
		return heseterr(err, HE_ERANGE, at[2], "m is %d, not positive; reading m at byte %lld",
			      h->m, at[2]);
	if (h->maxlen < 1)
		return heseterr(err, HE_ERANGE, at[4],
			      "maxlen is %d, not positive; reading maxlen at byte %lld", h->maxlen,
			      at[4]);
	/* An empty range rejects every byte, whatever its bounds. */
	if (h->minchar <= h->maxchar && h->minchar < 0)
		return heseterr(err, HE_ERANGE, at[7],
			      "minchar is %d, below 0 (maxchar %d); reading minchar at byte %lld",
			      h->minchar, h->maxchar, at[7]);
	if (h->minchar <= h->maxchar && h->maxchar > 255)
		return heseterr(err, HE_ERANGE, at[8],
			      "maxchar is %d, above 255 (minchar %d); reading maxchar at byte %lld",
			      h->maxchar, h->minchar, at[8]);
	return HE_OK;
}

/* The derived values of the evaluation. */
static void derive(struct hefunc *f)
{
	const struct heheader *h = &f->h;
	int32_t last = toint((uint32_t)h->maxklen - 1u);

	f->tbytes = (size_t)h->maxlen * 1024;
	f->nmagic = modmagic((uint32_t)h->n);
	f->mmagic = modmagic((uint32_t)h->m);
	/* NUL never passes: it ends the key instead. */
	f->lo = h->minchar > 1 ? (uint32_t)h->minchar : 1;
	if (h->minchar > h->maxchar || (int32_t)f->lo > h->maxchar) {
		f->lo = 256;
		f->span = 0;
	} else {
		f->span = (uint32_t)h->maxchar - f->lo;
	}
	/* The emitted test rejects a byte past position maxklen - 1, that
	 * difference wrapped to 32 bits. */
	f->cap = last < 0 ? 0 : (size_t)last + 1;
	f->minklen = h->minklen;
}

/* The byte where text value k (0 the first header value) starts: found
 * again by reading up to it, on the way to an error only. */
static size_t textat(const unsigned char *data, size_t size, uint64_t k)
{
	struct textin in;
	int32_t v;
	size_t at;
	uint64_t i;

	hetextstart(&in, data, size);
	hetextint(&in, &v, &at);
	for (i = 0; i < NHEAD && i < k; i++)
		if ((i == 3 ? hetextfloat(&in, &at) : hetextint(&in, &v, &at)) != HE_OK)
			return hetextpos(&in);
	while (i < k) {
		i += hetextints(&in, NULL, k - i);
		if (i < k && hetextint(&in, &v, &at) != HE_OK)
			break;
		i += i < k;
	}
	return heskipws(&in);
}

/* HE_CHECK: every g value below m, every table entry below n, and sums of
 * d values of g inside the int range. */
static int checkvalues(const struct hefunc *f, const unsigned char *data, size_t size,
		       struct heerror *err)
{
	const struct heheader *h = &f->h;
	uint64_t count = valuecount(h), k;
	char name[96];

	if ((int64_t)h->d * (h->m - 1) > INT32_MAX)
		return heseterr(err, HE_EVALUE, -1,
				"m is %d: a sum of %d values of g below m can pass the int range",
				h->m, h->d);
	for (k = 0; k < count; k++) {
		int32_t v = toint(ld32(f->g + 4 * k));
		int32_t top = k < (uint64_t)h->n ? h->m : h->n;
		long long at;

		if (v >= 0 && v < top)
			continue;
		at = h->binary ? (long long)(f->g - data) + (long long)(4 * k)
			       : (long long)textat(data, size, NHEAD + k);
		return heseterr(err, HE_EVALUE, at, "%s is %d, outside 0..%d (%s - 1); at byte %lld",
				valuename(name, sizeof name, h, NHEAD + k), v, top - 1,
				k < (uint64_t)h->n ? "m" : "n", at);
	}
	return HE_OK;
}

/* The binary encoding from data + at on. */
static int parsebinary(struct hefunc *f, const unsigned char *data, size_t size, size_t at,
		       struct heerror *err)
{
	struct heheader *h = &f->h;
	long long where[NHEAD];
	uint64_t need;
	char name[96];
	int k, rc;

	for (k = 0; k < NHEAD; k++) {
		size_t p = at + (size_t)headat[k], w = k == 3 ? 8 : 4;

		where[k] = (long long)p;
		if (size < p + w)
			return heseterr(err, HE_ESHORT, (long long)p,
				      "the input ends: %zu bytes of %zu left; reading %s at byte %zu",
				      size > p ? size - p : 0, w, headnames[k], p);
		if (k != 3)
			setheader(h, k, toint(ld32(data + p)));
	}
	if ((rc = checkheader(h, where, err)) != HE_OK)
		return rc;
	need = (uint64_t)at + 56 + 4 * valuecount(h);
	if (size < need) {
		uint64_t k2 = (size - at - 56) / 4;
		size_t p = at + 56 + 4 * (size_t)k2;

		return heseterr(err, HE_ESHORT, (long long)p,
			      "the input ends: %zu bytes of 4 left; reading %s at byte %zu "
			      "(the description has %llu bytes)",
			      size - p, valuename(name, sizeof name, h, NHEAD + k2), p,
			      (unsigned long long)need);
	}
	if (size > need)
		return heseterr(err, HE_ELONG, (long long)need,
			      "%llu bytes follow the description, which ends at byte %llu",
			      (unsigned long long)(size - need), (unsigned long long)need);
	f->g = data + at + 56;
	f->t = f->g + 4 * (size_t)h->n;
	return HE_OK;
}

/* One text value read as an int into *v; a fault names value k. */
static int textvalue(struct textin *in, const struct heheader *h, uint64_t k, int32_t *v,
		     struct heerror *err)
{
	char name[96];
	size_t at;
	int rc = hetextint(in, v, &at);

	if (rc == HE_ESHORT)
		return heseterr(err, rc, (long long)at, "the input ends; reading %s at byte %zu",
			      valuename(name, sizeof name, h, k), at);
	if (rc != HE_OK)
		return heseterr(err, rc, (long long)at,
			      "not a decimal integer; reading %s at byte %zu",
			      valuename(name, sizeof name, h, k), at);
	return HE_OK;
}

/* The text encoding: the values after the header into the arrays at out,
 * or, when out is NULL, read and dropped (to find where a description too
 * long for its input fails). */
static int textarrays(struct textin *in, const struct heheader *h, unsigned char *out,
		      struct heerror *err)
{
	uint64_t count = valuecount(h), k;
	int32_t v;
	int rc;

	/* Plain values in bulk; any other through the reader that names the
	 * fault. */
	for (k = 0; k < count; k++) {
		k += hetextints(in, out ? out + 4 * k : NULL, count - k);
		if (k == count)
			break;
		if ((rc = textvalue(in, h, NHEAD + k, &v, err)) != HE_OK)
			return rc;
		if (out)
			st32(out + 4 * k, (uint32_t)v);
	}
	return HE_OK;
}

static int parsetext(struct hefunc *f, struct textin *in, struct heerror *err)
{
	struct heheader *h = &f->h;
	long long where[NHEAD];
	uint64_t count;
	unsigned char *arrays;
	int32_t v;
	int k, rc;

	for (k = 0; k < NHEAD; k++) {
		where[k] = (long long)heskipws(in);
		if (k == 3) {
			size_t at;

			rc = hetextfloat(in, &at);
			if (rc == HE_ESHORT)
				return heseterr(err, rc, (long long)at,
					      "the input ends; reading c at byte %zu", at);
			if (rc != HE_OK)
				return heseterr(err, rc, (long long)at,
					      "not a floating number; reading c at byte %zu", at);
			continue;
		}
		if ((rc = textvalue(in, h, (uint64_t)k, &v, err)) != HE_OK)
			return rc;
		setheader(h, k, v);
	}
	if ((rc = checkheader(h, where, err)) != HE_OK)
		return rc;
	count = valuecount(h);
	/* Each value takes a byte and all but the last one separator: an input
	 * too short for that fails where it ends, and nothing is allocated. */
	if (count > (hetextleft(in) + 1) / 2)
		return textarrays(in, h, NULL, err);
	arrays = hebigalloc(4 * (size_t)count);
	if (!arrays)
		return heseterr(err, HE_ENOMEM, -1, "no memory for %llu values",
			      (unsigned long long)count);
	f->mem = arrays;
	f->memsize = 4 * (size_t)count;
	if ((rc = textarrays(in, h, arrays, err)) != HE_OK)
		return rc;
	if (hetextleft(in) > 0)
		return heseterr(err, HE_ELONG, (long long)hetextpos(in),
			      "a byte other than white space follows the description at byte %zu",
			      hetextpos(in));
	f->g = arrays;
	f->t = arrays + 4 * (size_t)h->n;
	return HE_OK;
}

/* The description in data; a binary one's arrays point into data. */
static int parse(struct hefunc *f, const unsigned char *data, size_t size, int flags,
		 struct heerror *err)
{
	struct textin in;
	int32_t flag;
	size_t at;
	int rc;

	hetextstart(&in, data, size);
	rc = hetextint(&in, &flag, &at);
	if (rc == HE_ESHORT)
		return heseterr(err, rc, (long long)at, "the input is empty: no mode flag");
	if (rc != HE_OK)
		return heseterr(err, rc, (long long)at,
			      "not a decimal integer; reading the mode flag at byte %zu", at);
	f->h.binary = flag != 0;
	rc = flag ? parsebinary(f, data, size, hetextpos(&in), err) : parsetext(f, &in, err);
	if (rc != HE_OK)
		return rc;
	derive(f);
	if (flags & HE_CHECK)
		return checkvalues(f, data, size, err);
	return HE_OK;
}

/* The narrowed tables, from the arrays where they now lie: a key's byte
 * then reads one line for its d values, not d lines a table apart, and a
 * key's walk stays on a page or two. */
static void narrow(struct hefunc *f)
{
	size_t d = (size_t)f->h.d, w = (size_t)f->span + 1, rows = (size_t)f->h.maxlen, r, b, k;

	f->narrowed = f->lo < 256 && rows <= NARROW / d / w;
	if (!f->narrowed)
		return;
	for (r = 0; r < rows; r++)
		for (b = 0; b < w; b++)
			for (k = 0; k < d; k++)
				f->narrow[(r * w + b) * d + k] =
					ld32(f->t + k * f->tbytes + r * 1024 + 4 * (f->lo + b));
}

static struct hefunc *newfunc(struct heerror *err)
{
	struct hefunc *f = calloc(1, sizeof *f);

	if (!f)
		heseterr(err, HE_ENOMEM, -1, "no memory for the function");
	return f;
}

int heloadmem(struct hefunc **out, const void *data, size_t size, int flags,
	      struct heerror *err)
{
	struct hefunc *f;
	int rc;

	if (!out || (!data && size > 0))
		return heseterr(err, HE_EINVAL, -1, "a null pointer for the function or the data");
	*out = NULL;
	if (!(f = newfunc(err)))
		return HE_ENOMEM;
	rc = parse(f, data, size, flags, err);
	if (rc == HE_OK && f->h.binary && !(flags & HE_INPLACE)) {
		size_t bytes = 4 * (size_t)valuecount(&f->h);
		unsigned char *copy = hebigalloc(bytes);

		if (!copy) {
			rc = heseterr(err, HE_ENOMEM, -1, "no memory for %zu bytes of tables", bytes);
		} else {
			memcpy(copy, f->g, bytes);
			f->mem = copy;
			f->memsize = bytes;
			f->g = copy;
			f->t = copy + 4 * (size_t)f->h.n;
		}
	}
	if (rc != HE_OK) {
		hefree(f);
		return rc;
	}
	narrow(f);
	*out = f;
	return HE_OK;
}

int heload(struct hefunc **out, const char *path, int flags, struct heerror *err)
{
	struct hefunc *f;
	struct hefile file;
	int rc;

	if (!out)
		return heseterr(err, HE_EINVAL, -1, "a null pointer for the function");
	*out = NULL;
	if ((rc = heopenfile(&file, path, flags & HE_COPY, err)) != HE_OK)
		return rc;
	if (!(f = newfunc(err))) {
		heclosefile(&file);
		return HE_ENOMEM;
	}
	rc = parse(f, file.data, file.size, flags, err);
	if (rc == HE_OK && f->h.binary) {
		/* The arrays stay where they were read or mapped. */
		f->map = file.map;
		f->mapsize = file.map ? file.size : 0;
		f->mem = file.mem;
		f->memsize = file.mem ? file.size : 0;
	} else {
		heclosefile(&file);
	}
	if (rc != HE_OK) {
		hefree(f);
		return rc;
	}
	narrow(f);
	*out = f;
	return HE_OK;
}

void hefree(struct hefunc *f)
{
	struct hefile file = {0};

	if (!f)
		return;
	file.map = f->map;
	file.size = f->mapsize;
	file.mem = f->mem;
	heclosefile(&file);
	free(f);
}

const struct heheader *hehead(const struct hefunc *f)
{
	return &f->h;
}

size_t hememory(const struct hefunc *f)
{
	return sizeof *f + 4 * (size_t)valuecount(&f->h);
}
