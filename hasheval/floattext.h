/* The floating forms of "%lg", taken as strtod takes them, as the longest
 * prefix that forms a number: decimal with an optional fraction and
 * exponent, hexadecimal with an optional binary exponent, inf, infinity,
 * nan and nan(chars), each with an optional sign, letters in either case.
 * The one scanner of the library's text reader and hashout's, each over
 * its own input through a cursor.  C and C++ alike. */
#ifndef FLOATTEXT_H
#define FLOATTEXT_H

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "digits.h"

/* Where the scanner stands in an input: peek gives the byte k past it, or
 * -1 past the end of what the input holds; skip moves it n bytes on. */
struct floatcursor {
	int (*peek)(void *ctx, size_t k);
	void (*skip)(void *ctx, size_t n);
	void *ctx;
};

struct floatscan {
	double v;
	int ok;  /* a number was taken; else the cursor stands at the fault */
	int cut; /* the input ended where more of it could have been taken */
};

static inline int floatdigit(int c)
{
	return c >= '0' && c <= '9';
}

static inline int floathex(int c)
{
	return floatdigit(c) || (c >= 0 && (unsigned)((c | 0x20) - 'a') < 6);
}

static inline int floatpeek(const struct floatcursor *f, size_t k)
{
	return f->peek(f->ctx, k);
}

/* Does the text k past the cursor begin with the lower-case word w? *cut
 * when the input ends inside it. */
static inline int floatword(const struct floatcursor *f, size_t k, const char *w, int *cut)
{
	int c;

	for (; *w; w++, k++) {
		if ((c = floatpeek(f, k)) < 0) {
			*cut = 1;
			return 0;
		}
		if ((c | 0x20) != (unsigned char)*w)
			return 0;
	}
	return 1;
}

/* Digits in base 10 or 16 with at most one point, taken into d; whether
 * there was a digit. */
static inline int floatmantissa(const struct floatcursor *f, int hex, struct digits *d)
{
	int point = 0, any = 0, c;

	for (;; f->skip(f->ctx, 1)) {
		c = floatpeek(f, 0);
		if (c == '.' && !point) {
			point = 1;
		} else if (hex ? floathex(c) : floatdigit(c)) {
			any = 1;
			digitsadd(d, (unsigned)c, point);
		} else {
			return any;
		}
	}
}

/* An exponent: the marker, an optional sign and digits, taken only whole;
 * its value stops growing at most, past any double's. */
static inline int64_t floatexponent(const struct floatcursor *f, char marker, int64_t most, int *cut)
{
	size_t k = 1;
	int neg = 0, c = floatpeek(f, 0);
	int64_t e = 0;

	if (c < 0 || (c | 0x20) != marker) {
		*cut = c < 0;
		return 0;
	}
	c = floatpeek(f, 1);
	if (c == '+' || c == '-') {
		neg = c == '-';
		k = 2;
	}
	c = floatpeek(f, k);
	if (!floatdigit(c)) {
		*cut = c < 0;
		return 0;
	}
	f->skip(f->ctx, k);
	for (; floatdigit(c = floatpeek(f, 0)); f->skip(f->ctx, 1))
		if (e < most)
			e = e * 10 + (c - '0');
	*cut = c < 0;
	return neg ? -e : e;
}

/* nan(chars) is taken with its closing parenthesis and at most
 * FLOATNANCHARS chars between them, so that a reader's buffer of twice as
 * many bytes holds it whole; an exponent's value stops growing at
 * FLOATEXPMOST, far past any double's. */
enum { FLOATNANCHARS = 65534 };
#define FLOATEXPMOST 1000000000

/* The number at the cursor, which moves past it. */
static inline struct floatscan floattext(const struct floatcursor *f)
{
	struct floatscan r = { 0, 0, 0 };
	int neg = 0, c = floatpeek(f, 0);

	if (c == '+' || c == '-') {
		neg = c == '-';
		f->skip(f->ctx, 1);
	}
	if (floatword(f, 0, "inf", &r.cut)) {
		r.cut = 0;
		f->skip(f->ctx, floatword(f, 0, "infinity", &r.cut) ? 8 : 3);
		r.v = INFINITY;
		r.ok = 1;
	} else if (floatword(f, 0, "nan", &r.cut)) {
		size_t k = 1;

		f->skip(f->ctx, 3);
		r.v = NAN;
		r.ok = 1;
		r.cut = floatpeek(f, 0) < 0;
		if (floatpeek(f, 0) == '(') {
			while (k <= FLOATNANCHARS && (c = floatpeek(f, k)) >= 0 &&
			       (floatdigit(c) || c == '_' || (unsigned)((c | 0x20) - 'a') < 26))
				k++;
			c = floatpeek(f, k);
			r.cut = c < 0;
			if (c == ')')
				f->skip(f->ctx, k + 1);
		}
	} else if (!r.cut) {
		/* "0", "0x" and "0x." may begin a hexadecimal number. */
		int c0 = floatpeek(f, 0), c1 = floatpeek(f, 1), x = c1 >= 0 && (c1 | 0x20) == 'x';
		int hex = c0 == '0' && x &&
			  (floathex(floatpeek(f, 2)) || (floatpeek(f, 2) == '.' && floathex(floatpeek(f, 3))));
		int hexcut = !hex && c0 == '0' && (c1 < 0 || (x && floatpeek(f, 3) < 0));
		struct digits d;
		int64_t e;

		memset(&d, 0, sizeof d);
		if (hex)
			f->skip(f->ctx, 2);
		if (!floatmantissa(f, hex, &d)) {
			r.cut = floatpeek(f, 0) < 0;
			return r;
		}
		e = floatexponent(f, hex ? 'p' : 'e', FLOATEXPMOST, &r.cut);
		r.cut |= hexcut;
		r.v = digitsvalue(&d, hex, e);
		r.ok = 1;
	}
	if (neg)
		r.v = -r.v;
	return r;
}

#endif
