/* Loading a description: the mode flag, the header, g and the tables, text
 * or binary, with every check that the evaluation relies on. */
#define _POSIX_C_SOURCE 200809L
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "file.h"
#include "func.h"
#include "headfields.h"
#include "text.h"

enum { NHEAD = NHEADFIELDS };

/* Names value k of the description (0 the first header value) into s. */
static const char *valuename(char *s, size_t size, const struct heheader *h, uint64_t k)
{
	uint64_t row = (uint64_t)h->maxlen * 256;

	if (k < NHEAD)
		return headname((int)k);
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

/* Header value k, an integer (c, the double, is read apart). */
static void setheader(struct heheader *h, int k, int32_t v)
{
	switch (k) {
#define HEADFIELD_SET(name, type) \
	case HF_##name:           \
		h->name = (type)v; \
		break;
		HEADFIELDS(HEADFIELD_SET)
#undef HEADFIELD_SET
	}
}

/* The header values that the evaluation cannot take; at[k] is the byte of
 * value k. */
static int checkheader(const struct heheader *h, const long long *at, struct heerror *err)
{
	if (h->d != 2 && h->d != 3)
		return hasheval_seterr(err, HE_ERANGE, at[0],
				       "d is %d, not 2 or 3; reading d at byte %lld", h->d, at[0]);
	if (h->n < 1)
		return hasheval_seterr(err, HE_ERANGE, at[1],
				       "n is %d, not positive; reading n at byte %lld", h->n, at[1]);
	if (h->m < 1)
		return hasheval_seterr(err, HE_ERANGE, at[2],
				       "m is %d, not positive; reading m at byte %lld", h->m, at[2]);
	if (h->maxlen < 1)
		return hasheval_seterr(err, HE_ERANGE, at[4],
				       "maxlen is %d, not positive; reading maxlen at byte %lld",
				       h->maxlen, at[4]);
	/* An empty range rejects every byte, whatever its bounds. */
	if (h->minchar <= h->maxchar && h->minchar < 0)
		return hasheval_seterr(err, HE_ERANGE, at[7],
				       "minchar is %d, below 0 (maxchar %d); reading minchar at byte %lld",
				       h->minchar, h->maxchar, at[7]);
	if (h->minchar <= h->maxchar && h->maxchar > 255)
		return hasheval_seterr(err, HE_ERANGE, at[8],
				       "maxchar is %d, above 255 (minchar %d); reading maxchar at byte %lld",
				       h->maxchar, h->minchar, at[8]);
	return HE_OK;
}

/* HE_CHECK: the header values that hashgen writes.  An empty list's
 * lengths are 1..0. */
static int checkwritten(const struct heheader *h, const long long *at, struct heerror *err)
{
	static const char both[] = "%s is %d, not 0 or 1; reading %s at byte %lld";

	if (h->m > h->n)
		return hasheval_seterr(err, HE_EVALUE, at[2],
				       "m is %d, above n (%d); reading m at byte %lld", h->m, h->n,
				       at[2]);
	if (!isfinite(h->c))
		return hasheval_seterr(err, HE_EVALUE, at[3],
				       "c is not a finite number; reading c at byte %lld", at[3]);
	if (h->minklen > h->maxklen && !(h->minklen == 1 && h->maxklen == 0))
		return hasheval_seterr(err, HE_EVALUE, at[5],
				       "minklen is %d, above maxklen (%d); reading minklen at byte %lld",
				       h->minklen, h->maxklen, at[5]);
	if (h->loop != 0 && h->loop != 1)
		return hasheval_seterr(err, HE_EVALUE, at[9], both, "loop", h->loop, "loop", at[9]);
	if (h->hasseed != 0 && h->hasseed != 1)
		return hasheval_seterr(err, HE_EVALUE, at[11], both, "hasseed", h->hasseed, "hasseed",
				       at[11]);
	return HE_OK;
}

/* The derived values of the evaluation. */
static void derive(struct hefunc *f)
{
	const struct heheader *h = &f->h;
	int32_t last = toint((uint32_t)h->maxklen - 1u);

	f->tbytes = (size_t)h->maxlen * 1024;
	f->nmagic = he_modmagic((uint32_t)h->n);
	f->mmagic = he_modmagic((uint32_t)h->m);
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
	double c;
	size_t at;
	uint64_t i;

	hasheval_textstart(&in, data, size, 0);
	hasheval_textint(&in, &v, &at);
	for (i = 0; i < NHEAD && i < k; i++)
		if ((i == HF_c ? hasheval_textfloat(&in, &c, &at) : hasheval_textint(&in, &v, &at)) != HE_OK)
			return hasheval_textpos(&in);
	while (i < k) {
		i += hasheval_textints(&in, NULL, k - i);
		if (i < k && hasheval_textint(&in, &v, &at) != HE_OK)
			break;
		i += i < k;
	}
	return hasheval_skipws(&in);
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
		return hasheval_seterr(err, HE_EVALUE, -1,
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
		return hasheval_seterr(err, HE_EVALUE, at,
				       "%s is %d, outside 0..%d (%s - 1); at byte %lld",
				       valuename(name, sizeof name, h, NHEAD + k), v, top - 1,
				       k < (uint64_t)h->n ? "m" : "n", at);
	}
	return HE_OK;
}

/* The bytes that a header and its flag lie in, and the most that a text
 * description takes a value beyond them (hashgen writes at most 12): so
 * that a description read from a stream takes bounded memory. */
enum { HEADBYTES = 65536, TEXTVALUE = 32 };

/* The mode flag's line: 0 alone, or 1, blanks and a newline before the
 * binary part. */
static int parseflag(struct textin *in, int *binary, struct heerror *err)
{
	size_t at = hasheval_skipws(in);
	const unsigned char *p = in->p, *end = in->end;

	if (p == end)
		return hasheval_seterr(err, HE_ESHORT, (long long)at, "the input is empty: no mode flag");
	if ((*p != '0' && *p != '1') || (p + 1 < end && !(p[1] == ' ' || (p[1] >= '\t' && p[1] <= '\r'))))
		return hasheval_seterr(err, HE_ESYNTAX, (long long)at,
				       "the mode flag is not 0 or 1 alone; reading the mode flag at byte %zu",
				       at);
	*binary = *p++ == '1';
	in->p = p;
	if (!*binary) {
		if (p == end && in->more)
			return hasheval_seterr(err, HE_ESHORT, (long long)at,
					       "the input ends; reading the mode flag at byte %zu", at);
		return HE_OK;
	}
	while (p < end && (*p == ' ' || *p == '\t'))
		p++;
	if (p == end)
		return hasheval_seterr(err, HE_ESHORT, (long long)(p - in->base),
				       "the input ends in the mode flag's line at byte %zu",
				       (size_t)(p - in->base));
	if (*p != '\n')
		return hasheval_seterr(err, HE_ESYNTAX, (long long)(p - in->base),
				       "the binary mode flag's line holds a byte other than blanks at byte %zu",
				       (size_t)(p - in->base));
	in->p = p + 1;
	return HE_OK;
}

/* One text value read as an int into *v; a fault names value k. */
static int textvalue(struct textin *in, const struct heheader *h, uint64_t k, int32_t *v,
		     struct heerror *err)
{
	char name[96];
	size_t at;
	int rc = hasheval_textint(in, v, &at);

	if (rc == HE_ESHORT)
		return hasheval_seterr(err, rc, (long long)at, "the input ends; reading %s at byte %zu",
				       valuename(name, sizeof name, h, k), at);
	if (rc == HE_ERANGE)
		return hasheval_seterr(err, rc, (long long)at,
				       "an integer outside the int range; reading %s at byte %zu",
				       valuename(name, sizeof name, h, k), at);
	if (rc != HE_OK)
		return hasheval_seterr(err, rc, (long long)at,
				       "not a decimal integer; reading %s at byte %zu",
				       valuename(name, sizeof name, h, k), at);
	return HE_OK;
}

/* The header from in on, after the flag; *arrays is where the binary
 * arrays start.  at[k] is the byte of value k. */
static int parsehead(struct heheader *h, struct textin *in, int flags, size_t *arrays,
		     long long *at, struct heerror *err)
{
	const unsigned char *data = in->base;
	size_t size = hasheval_textpos(in) + hasheval_textleft(in), start = hasheval_textpos(in);
	int32_t v;
	int k, rc;

	for (k = 0; k < NHEAD; k++) {
		if (h->binary) {
			size_t p = start + headoffset(k), w = headsize(k);

			at[k] = (long long)p;
			if (size < p + w)
				return hasheval_seterr(err, HE_ESHORT, (long long)p,
						       "the input ends: %zu bytes of %zu left; reading %s at byte %zu",
						       size > p ? size - p : 0, w, headname(k), p);
			if (k == HF_c) {
				uint64_t bits = (uint64_t)ld32(data + p) | (uint64_t)ld32(data + p + 4) << 32;

				memcpy(&h->c, &bits, sizeof h->c);
			} else {
				setheader(h, k, toint(ld32(data + p)));
			}
			continue;
		}
		at[k] = (long long)hasheval_skipws(in);
		if (k == HF_c) {
			size_t p;

			rc = hasheval_textfloat(in, &h->c, &p);
			if (rc == HE_ESHORT)
				return hasheval_seterr(err, rc, (long long)p,
						       "the input ends; reading c at byte %zu", p);
			if (rc != HE_OK)
				return hasheval_seterr(err, rc, (long long)p,
						       "not a floating number; reading c at byte %zu", p);
			continue;
		}
		if ((rc = textvalue(in, h, (uint64_t)k, &v, err)) != HE_OK)
			return rc;
		setheader(h, k, v);
	}
	*arrays = h->binary ? start + 56 : hasheval_textpos(in);
	if ((rc = checkheader(h, at, err)) != HE_OK)
		return rc;
	if ((flags & HE_CHECK) && (rc = checkwritten(h, at, err)) != HE_OK)
		return rc;
	return HE_OK;
}

/* The flag and the header of the size bytes at data, of which the first
 * HEADBYTES are read; more when more bytes may follow. */
static int parseflaghead(struct heheader *h, struct textin *in, const unsigned char *data,
			 size_t size, int more, int flags, size_t *arrays, long long *at,
			 struct heerror *err)
{
	int rc;

	hasheval_textstart(in, data, size < HEADBYTES ? size : HEADBYTES, more || size > HEADBYTES);
	rc = parseflag(in, &h->binary, err);
	if (rc == HE_OK)
		rc = parsehead(h, in, flags, arrays, at, err);
	if (rc == HE_ESHORT && size > HEADBYTES)
		return hasheval_seterr(err, HE_ELONG, HEADBYTES,
				       "the flag and the header run past byte %d", HEADBYTES);
	in->end = data + size;
	in->more = more;
	return rc;
}

/* The most bytes a description of header h may take, its arrays from
 * byte arrays on. */
static uint64_t inputlimit(const struct heheader *h, size_t arrays)
{
	return h->binary ? (uint64_t)arrays + 4 * valuecount(h)
			 : HEADBYTES + TEXTVALUE * valuecount(h);
}

/* The binary arrays from byte at on. */
static int parsebinary(struct hefunc *f, const unsigned char *data, size_t size, size_t at,
		       struct heerror *err)
{
	struct heheader *h = &f->h;
	uint64_t need = inputlimit(h, at);
	char name[96];

	if (size < need) {
		uint64_t k = (size - at) / 4;
		size_t p = at + 4 * (size_t)k;

		return hasheval_seterr(err, HE_ESHORT, (long long)p,
				       "the input ends: %zu bytes of 4 left; reading %s at byte %zu "
				       "(the description has %llu bytes)",
				       size - p, valuename(name, sizeof name, h, NHEAD + k), p,
				       (unsigned long long)need);
	}
	if (size > need)
		return hasheval_seterr(err, HE_ELONG, (long long)need,
				       "the input goes on past the description's end at byte %llu",
				       (unsigned long long)need);
	f->g = data + at;
	f->t = f->g + 4 * (size_t)h->n;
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
		k += hasheval_textints(in, out ? out + 4 * k : NULL, count - k);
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
	uint64_t count = valuecount(h), limit = inputlimit(h, 0);
	size_t size = hasheval_textpos(in) + hasheval_textleft(in);
	unsigned char *arrays;
	int rc;

	if (size > limit)
		return hasheval_seterr(err, HE_ELONG, (long long)limit,
				       "the text passes byte %llu, the most that its header and %llu "
				       "values take at %d bytes a value",
				       (unsigned long long)limit, (unsigned long long)count, TEXTVALUE);
	/* Each value takes a byte and all but the last one separator: an input
	 * too short for that fails where it ends, and nothing is allocated. */
	if (count > (hasheval_textleft(in) + 1) / 2)
		return textarrays(in, h, NULL, err);
	arrays = hasheval_bigalloc(4 * (size_t)count);
	if (!arrays)
		return hasheval_seterr(err, HE_ENOMEM, -1, "no memory for %llu values",
				       (unsigned long long)count);
	f->mem = arrays;
	f->memsize = 4 * (size_t)count;
	if ((rc = textarrays(in, h, arrays, err)) != HE_OK)
		return rc;
	if (hasheval_textleft(in) > 0)
		return hasheval_seterr(err, HE_ELONG, (long long)hasheval_textpos(in),
				       "a byte other than white space follows the description at byte %zu",
				       hasheval_textpos(in));
	f->g = arrays;
	f->t = arrays + 4 * (size_t)h->n;
	return HE_OK;
}

/* The description in data, more bytes after it when more; a binary one's
 * arrays point into data. */
static int parse(struct hefunc *f, const unsigned char *data, size_t size, int more, int flags,
		 struct heerror *err)
{
	struct textin in;
	long long at[NHEAD];
	size_t arrays;
	int rc;

	rc = parseflaghead(&f->h, &in, data, size, more, flags, &arrays, at, err);
	if (rc != HE_OK)
		return rc;
	rc = f->h.binary ? parsebinary(f, data, size, arrays, err) : parsetext(f, &in, err);
	if (rc != HE_OK)
		return rc;
	derive(f);
	if (flags & HE_CHECK)
		return checkvalues(f, data, size, err);
	return HE_OK;
}

/* While a description is read: stops at a fault in the flag or the
 * header, else reads to the most the header lets it take and one byte
 * more, which tells that the input runs past it. */
struct readneed {
	int flags, known;
	uint64_t limit;
};

static int needfunc(void *ctx, const unsigned char *data, size_t size, uint64_t *limit)
{
	struct readneed *r = ctx;

	if (!r->known) {
		struct heheader h = { .binary = 0 };
		struct textin in;
		long long at[NHEAD];
		size_t arrays;
		int rc = parseflaghead(&h, &in, data, size, 1, r->flags, &arrays, at, NULL);

		if (rc == HE_ESHORT)
			return 0;
		if (rc != HE_OK)
			return 1;
		r->known = 1;
		r->limit = inputlimit(&h, arrays) + 1;
	}
	*limit = r->limit;
	return 0;
}

/* The cells (struct hefunc), from the arrays where they now lie: a key's
 * byte then reads one line for its d values, not d lines a table apart,
 * without a test, and a key's walk stays on a page or two.  None when
 * they would pass CELLCAP bytes: the plain tables serve. */
static int makecells(struct hefunc *f, struct heerror *err)
{
	size_t d = (size_t)f->h.d, w = f->lo < 256 ? (size_t)f->span + 1 : 0;
	size_t rows = (size_t)f->h.maxlen, r, b, k, cols;
	uint32_t *c, *at;
	void *p;

	if (rows > CELLCAP / 16 / (w + 1))
		return HE_OK;
	f->direct = rows == 1;
	cols = f->direct ? 256 : w + 1;
	for (b = 0; b < 256; b++)
		f->col[b] = (uint32_t)(f->direct ? 4 * b : b >= f->lo && b - f->lo < w ? 4 * (b - f->lo) : 4 * w);
	f->rowvals = 4 * cols;
	f->cellsize = rows * f->rowvals * 4 + SHORTKEY * 256 * 4;
	if (posix_memalign(&p, 64, f->cellsize) != 0)
		return hasheval_seterr(err, HE_ENOMEM, -1, "no memory for %zu bytes of cells", f->cellsize);
	c = p;
	memset(c, 0, f->cellsize);
	at = c + rows * f->rowvals;
	for (r = 0; r < SHORTKEY; r++)
		for (b = 0; b < 256; b++)
			at[256 * r + b] = (uint32_t)(r % rows * f->rowvals) + f->col[b];
	for (r = 0; r < rows; r++, c += f->rowvals)
		for (b = 0; b < 256; b++) {
			uint32_t *cell = c + f->col[b];

			if (b < f->lo || b - f->lo >= w) {
				cell[3] = 1;
				continue;
			}
			for (k = 0; k < d; k++)
				cell[k] = ld32(f->t + k * f->tbytes + r * 1024 + 4 * b);
		}
	f->cells = p;
	f->colat = at;
	f->shortcap = (f->cap < SHORTKEY ? f->cap : SHORTKEY) + 1;
	/* Half the reads and steps of a long key's walk, for a large set. */
	if (f->direct && f->h.n >= PAIRN) {
		uint32_t *q;

		if (posix_memalign(&p, 64, PAIRBYTES) != 0)
			return hasheval_seterr(err, HE_ENOMEM, -1, "no memory for %d bytes of pairs", PAIRBYTES);
		q = p;
		for (b = 0; b < 65536; b++)
			for (k = 0; k < 4; k++)
				q[4 * b + k] = f->cells[4 * (b & 255) + k] + f->cells[4 * (b >> 8) + k];
		f->pairs = q;
		f->cellsize += PAIRBYTES;
		f->paircap = (f->cap < PAIRKEY ? f->cap : PAIRKEY) + 1;
	}
	return HE_OK;
}

/* HE_PACK: g in the fewest bits that hold its values (as unsigned bits,
 * so any value keeps its own), and, without cells, a copy of the plain
 * tables; the arrays they came from are let go. */
static int pack(struct hefunc *f, struct heerror *err)
{
	size_t n = (size_t)f->h.n, tb = f->cells ? 0 : (size_t)f->h.d * f->tbytes, i, bytes;
	struct hefile file = {0};
	uint32_t all = 0, bits = 1;
	uint64_t need;
	unsigned char *p;

	for (i = 0; i < n; i++)
		all |= ld32(f->g + 4 * i);
	while (bits < 32 && all >> bits != 0)
		bits++;
	/* 8 bytes after the last value, for the 8-byte read of any value. */
	need = (uint64_t)tb + ((uint64_t)n * bits + 7) / 8 + 8;
	bytes = need <= SIZE_MAX ? (size_t)need : 0;
	if (!bytes || !(p = hasheval_bigalloc(bytes)))
		return hasheval_seterr(err, HE_ENOMEM, -1, "no memory for %llu bytes of packed tables",
				       (unsigned long long)need);
	memcpy(p, f->t, tb);
	memset(p + tb, 0, bytes - tb);
	for (i = 0; i < n; i++) {
		uint64_t bit = (uint64_t)i * bits;
		unsigned char *q = p + tb + (size_t)(bit / 8);

		stle64(q, ldle64(q) | (uint64_t)ld32(f->g + 4 * i) << bit % 8);
	}
	file.map = f->map;
	file.size = f->mapsize;
	file.mem = f->mem;
	hasheval_closefile(&file);
	f->map = f->mem = NULL;
	f->mapsize = f->memsize = 0;
	f->g = NULL;
	f->t = f->cells ? NULL : p;
	f->gpack = p + tb;
	f->gbits = bits;
	f->gmask = ((uint64_t)1 << bits) - 1;
	f->pack = p;
	f->packsize = bytes;
	return HE_OK;
}

static struct hefunc *newfunc(struct heerror *err)
{
	struct hefunc *f = calloc(1, sizeof *f);

	if (!f)
		hasheval_seterr(err, HE_ENOMEM, -1, "no memory for the function");
	else
		f->h.size = sizeof f->h;
	return f;
}

/* The loaded function, with its cells and packed under HE_PACK, into
 * *out; or freed. */
static int done(struct hefunc *f, int rc, int flags, struct hefunc **out, struct heerror *err)
{
	if (rc == HE_OK)
		rc = makecells(f, err);
	if (rc == HE_OK && (flags & HE_PACK))
		rc = pack(f, err);
	if (rc != HE_OK) {
		hefree(f);
		return rc;
	}
	*out = f;
	return HE_OK;
}

int heloadmem(struct hefunc **out, const void *data, size_t size, int flags,
	      struct heerror *err)
{
	struct hefunc *f;
	int rc;

	if (!out || (!data && size > 0))
		return hasheval_seterr(err, HE_EINVAL, -1, "a null pointer for the function or the data");
	*out = NULL;
	if ((rc = hasheval_badflags(flags, HE_CHECK | HE_INPLACE | HE_PACK, err)) != HE_OK)
		return rc;
	if (!(f = newfunc(err)))
		return HE_ENOMEM;
	rc = parse(f, data, size, 0, flags, err);
	if (rc == HE_OK && f->h.binary && !(flags & (HE_INPLACE | HE_PACK))) {
		size_t bytes = 4 * (size_t)valuecount(&f->h);
		unsigned char *copy = hasheval_bigalloc(bytes);

		if (!copy) {
			rc = hasheval_seterr(err, HE_ENOMEM, -1, "no memory for %zu bytes of tables", bytes);
		} else {
			memcpy(copy, f->g, bytes);
			f->mem = copy;
			f->memsize = bytes;
			f->g = copy;
			f->t = copy + 4 * (size_t)f->h.n;
		}
	}
	return done(f, rc, flags, out, err);
}

int heloadfd(struct hefunc **out, int fd, int flags, struct heerror *err)
{
	struct readneed need = { flags, 0, 0 };
	struct hefunc *f;
	struct hefile file;
	int rc;

	if (!out)
		return hasheval_seterr(err, HE_EINVAL, -1, "a null pointer for the function");
	*out = NULL;
	if ((rc = hasheval_badflags(flags, HE_CHECK | HE_COPY | HE_PACK, err)) != HE_OK)
		return rc;
	if ((rc = hasheval_readfd(&file, fd, flags & HE_COPY, needfunc, &need, err)) != HE_OK)
		return rc;
	if (!(f = newfunc(err))) {
		hasheval_closefile(&file);
		return HE_ENOMEM;
	}
	rc = parse(f, file.data, file.size, file.more, flags, err);
	if (rc == HE_OK && f->h.binary) {
		/* The arrays stay where they were read or mapped. */
		f->map = file.map;
		f->mapsize = file.map ? file.size : 0;
		f->mem = file.mem;
		f->memsize = file.mem ? file.size : 0;
	} else {
		hasheval_closefile(&file);
	}
	return done(f, rc, flags, out, err);
}

int heload(struct hefunc **out, const char *path, int flags, struct heerror *err)
{
	int fd, rc;

	if (!out)
		return hasheval_seterr(err, HE_EINVAL, -1, "a null pointer for the function");
	*out = NULL;
	if ((rc = hasheval_badflags(flags, HE_CHECK | HE_COPY | HE_PACK, err)) != HE_OK)
		return rc;
	if ((rc = hasheval_open(path, &fd, err)) != HE_OK)
		return rc;
	rc = heloadfd(out, fd, flags, err);
	close(fd);
	return rc;
}

void hefree(struct hefunc *f)
{
	struct hefile file = {0};

	if (!f)
		return;
	file.map = f->map;
	file.size = f->mapsize;
	file.mem = f->mem;
	hasheval_closefile(&file);
	free(f->pack);
	free((void *)f->cells);
	free((void *)f->pairs);
	free(f);
}

const struct heheader *hehead(const struct hefunc *f)
{
	return &f->h;
}

size_t hememory(const struct hefunc *f)
{
	size_t arrays = f->pack ? f->packsize : 4 * (size_t)valuecount(&f->h);

	return sizeof *f + arrays + f->cellsize;
}
