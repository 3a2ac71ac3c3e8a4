/* Text values: decimal integers and the floating forms, in the C locale. */
#include <stdio.h>
#include <stdlib.h>

#include "text.h"
#include "floattext.h"
#include "func.h"

static int isws(unsigned c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

static int isdig(unsigned c)
{
	/* A byte below '0' wraps to a huge unsigned value, so one comparison tests both ends. */
	return c - '0' < 10;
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

/* The float scanner's cursor over the text: a pointer and the end. */
struct span {
	const unsigned char *p, *end;
};

static int spanpeek(void *ctx, size_t k)
{
	const struct span *s = ctx;

	return (size_t)(s->end - s->p) > k ? s->p[k] : -1;
}

static void spanskip(void *ctx, size_t n)
{
	((struct span *)ctx)->p += n;
}

int hasheval_textfloat(struct textin *in, double *v, size_t *at)
{
	struct span s;
	struct floatcursor f = { spanpeek, spanskip, &s };
	struct floatscan r;

	*at = hasheval_skipws(in);
	s.p = in->p;
	s.end = in->end;
	/* A sign alone at the end is cut short, more to come or not. */
	if (s.p + (s.p < s.end && (*s.p == '+' || *s.p == '-')) == s.end)
		return HE_ESHORT;
	r = floattext(&f);
	if (r.cut && in->more)
		return HE_ESHORT;
	if (!r.ok)
		return HE_ESYNTAX;
	in->p = s.p;
	*v = r.v;
	hasheval_skipws(in);
	return HE_OK;
}
