/* Text values: decimal integers and the floating forms, in the C locale. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "text.h"
#include "digits.h"
#include "func.h"

static int isws(unsigned c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

static int isdig(unsigned c)
{
	return c - '0' < 10;
}

static int ishex(unsigned c)
{
	return isdig(c) || (c | 0x20) - 'a' < 6;
}

void hasheval_textstart(struct textin *in, const unsigned char *data, size_t size, int more)
{
	in->base = data;
	in->p = data;
	in->end = data ? data + size : data;
	in->more = more;
}

size_t hasheval_skipws(struct textin *in)
{
	while (in->p < in->end && isws(*in->p))
		in->p++;
	return (size_t)(in->p - in->base);
}

size_t hasheval_textpos(const struct textin *in)
{
	return (size_t)(in->p - in->base);
}

size_t hasheval_textleft(const struct textin *in)
{
	return (size_t)(in->end - in->p);
}

int hasheval_textint(struct textin *in, int32_t *v, size_t *at)
{
	const unsigned char *p, *end = in->end;
	uint64_t x = 0;
	int neg = 0;

	*at = hasheval_skipws(in);
	p = in->p;
	if (p < end && (*p == '+' || *p == '-'))
		neg = *p++ == '-';
	if (p == end)
		return HE_ESHORT;
	if (!isdig(*p))
		return HE_ESYNTAX;
	/* Past 2^31 the digits need not be added up. */
	for (; p < end && isdig(*p); p++)
		if (x <= (uint64_t)1 << 31)
			x = x * 10 + (uint64_t)(*p - '0');
	if (p == end && in->more)
		return HE_ESHORT;
	if (x > (neg ? (uint64_t)1 << 31 : (uint64_t)INT32_MAX))
		return HE_ERANGE;
	in->p = p;
	*v = toint(neg ? 0u - (uint32_t)x : (uint32_t)x);
	hasheval_skipws(in);
	return HE_OK;
}

uint64_t hasheval_textints(struct textin *in, unsigned char *out, uint64_t count)
{
	const unsigned char *p = in->p, *end = in->end, *q, *stop;
	uint64_t k;

	for (k = 0; k < count; k++) {
		uint32_t x = 0;
		int neg;

		while (p < end && isws(*p))
			p++;
		neg = p < end && *p == '-';
		q = p + neg;
		if (q == end || !isdig(*q))
			break;
		/* Nine digits at most stay in the int range. */
		stop = end - q > 9 ? q + 9 : end;
		do
			x = x * 10 + (uint32_t)(*q++ - '0');
		while (q < stop && isdig(*q));
		if (q == end ? in->more : isdig(*q))
			break;
		if (out)
			st32(out + 4 * k, neg ? 0u - x : x);
		p = q;
	}
	in->p = p;
	hasheval_skipws(in);
	return k;
}

/* Does the text at p (case ignored) begin with the lower-case word w?
 * *cut when the input ends inside it. */
static int matchword(const unsigned char *p, const unsigned char *end, const char *w, int *cut)
{
	for (; *w; w++, p++) {
		if (p == end) {
			*cut = 1;
			return 0;
		}
		if ((*p | 0x20) != (unsigned char)*w)
			return 0;
	}
	return 1;
}

/* Digits in base 10 or 16 with at most one point. */
static const unsigned char *mantissa(const unsigned char *p, const unsigned char *end, int hex,
				     struct digits *d, int *any)
{
	int point = 0;

	for (; p < end; p++) {
		if (*p == '.' && !point) {
			point = 1;
		} else if (hex ? ishex(*p) : isdig(*p)) {
			*any = 1;
			digitsadd(d, *p, point);
		} else {
			break;
		}
	}
	return p;
}

/* An exponent marker, an optional sign and digits: taken only whole, its
 * value into *e, bounded far past any double's. */
static const unsigned char *exponent(const unsigned char *p, const unsigned char *end,
				     char marker, int64_t *e, int *cut)
{
	const unsigned char *q = p;
	int neg = 0;

	*e = 0;
	if (q == end || (*q | 0x20) != (unsigned char)marker) {
		*cut = q == end;
		return p;
	}
	q++;
	if (q < end && (*q == '+' || *q == '-'))
		neg = *q++ == '-';
	if (q == end || !isdig(*q)) {
		*cut = q == end;
		return p;
	}
	for (; q < end && isdig(*q); q++)
		if (*e < 1000000)
			*e = *e * 10 + (*q - '0');
	*cut = q == end;
	if (neg)
		*e = -*e;
	return q;
}

int hasheval_textfloat(struct textin *in, double *v, size_t *at)
{
	const unsigned char *p, *end = in->end;
	int neg = 0, cut = 0;

	*at = hasheval_skipws(in);
	p = in->p;
	if (p < end && (*p == '+' || *p == '-'))
		neg = *p++ == '-';
	if (p == end)
		return HE_ESHORT;
	if (matchword(p, end, "inf", &cut)) {
		cut = 0;
		p += matchword(p, end, "infinity", &cut) ? 8 : 3;
		*v = INFINITY;
	} else if (matchword(p, end, "nan", &cut)) {
		p += 3;
		*v = NAN;
		cut = p == end;
		/* nan(chars) is taken with its closing parenthesis, and with at
		 * most 65534 chars. */
		if (p < end && *p == '(') {
			size_t k = 1;

			while (k < 65535 && (size_t)(end - p) > k &&
			       (isdig(p[k]) || p[k] == '_' || (unsigned)(p[k] | 0x20) - 'a' < 26))
				k++;
			cut = (size_t)(end - p) == k;
			if (!cut && p[k] == ')')
				p += k + 1;
		}
	} else if (!cut) {
		/* "0", "0x" and "0x." may begin a hexadecimal number. */
		int hex = end - p >= 3 && p[0] == '0' && (p[1] | 0x20) == 'x' &&
			  (ishex(p[2]) || (p[2] == '.' && end - p >= 4 && ishex(p[3])));
		int any = 0, hexcut = !hex && p[0] == '0' && end - p <= 3 &&
				      (end - p == 1 || (p[1] | 0x20) == 'x');
		struct digits d = { .kept = 0 };
		int64_t e;

		if (hex)
			p += 2;
		p = mantissa(p, end, hex, &d, &any);
		if (!any)
			return p == end && in->more ? HE_ESHORT : HE_ESYNTAX;
		p = exponent(p, end, hex ? 'p' : 'e', &e, &cut);
		cut |= hexcut;
		*v = digitsvalue(&d, hex, e);
	}
	if (cut && in->more)
		return HE_ESHORT;
	if (p == in->p + neg)
		return HE_ESYNTAX;
	in->p = p;
	if (neg)
		*v = -*v;
	hasheval_skipws(in);
	return HE_OK;
}
