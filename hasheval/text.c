/* Text values: decimal integers and the floating forms, in the C locale. */
#include "text.h"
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

static int ishex(unsigned c)
{
	return isdig(c) || (c | 0x20) - 'a' < 6;
}

void hetextstart(struct textin *in, const unsigned char *data, size_t size)
{
	in->base = data;
	in->p = data;
	in->end = data ? data + size : data;
}

size_t heskipws(struct textin *in)
{
	while (in->p < in->end && isws(*in->p))
		in->p++;
	return (size_t)(in->p - in->base);
}

size_t hetextpos(const struct textin *in)
{
	return (size_t)(in->p - in->base);
}

size_t hetextleft(const struct textin *in)
{
	return (size_t)(in->end - in->p);
}

/* The position moves past the number only on success; on failure it stays after the white space,
   before a sign. */
int hetextint(struct textin *in, int32_t *v, size_t *at)
{
	const unsigned char *p, *end = in->end;
	uint32_t x = 0;
	int neg = 0;

	*at = heskipws(in);
	p = in->p;
	if (p < end && (*p == '+' || *p == '-'))
		neg = *p++ == '-';
	/* A sign with nothing after it counts as the input ending, not as a syntax error. */
	if (p == end)
		return HE_ESHORT;
	if (!isdig(*p))
		return HE_ESYNTAX;
	/* Unsigned arithmetic wraps where a signed sum would overflow: 4294967297 gives 1, and
	   4294967295 ends as -1. */
	while (p < end && isdig(*p))
		x = x * 10 + (uint32_t)(*p++ - '0');
	in->p = p;
	*v = toint(neg ? 0u - x : x);
	heskipws(in);
	return HE_OK;
}

uint64_t hetextints(struct textin *in, unsigned char *out, uint64_t count)
{
	const unsigned char *p = in->p, *end = in->end, *q;
	uint64_t k;

	for (k = 0; k < count; k++) {
		uint32_t x = 0;
		int neg;

		while (p < end && isws(*p))
			p++;
		/* A plus sign is not taken here: q then stands on it, the loop ends, and hetextint can
		   read the value. */
		neg = p < end && *p == '-';
		q = p + neg;
		if (q == end || !isdig(*q))
			break;
		do
			x = x * 10 + (uint32_t)(*q++ - '0');
		while (q < end && isdig(*q));
		if (out)
			st32(out + 4 * k, neg ? 0u - x : x);
		/* p moves only past whole values, so a break leaves it where the refused value starts. */
		p = q;
	}
	in->p = p;
	heskipws(in);
	return k;
}

/* Does the text at p (case ignored) begin with the lower-case word w? */
static int matchword(const unsigned char *p, const unsigned char *end, const char *w)
{
	for (; *w; w++, p++)
		if (p == end || (*p | 0x20) != (unsigned char)*w)
			return 0;
	return 1;
}

/* Digits in base 10 or 16 with at most one point; *any when there was a
 * digit. */
static const unsigned char *mantissa(const unsigned char *p, const unsigned char *end, int hex,
				     int *any)
{
	int point = 0;

	for (; p < end; p++) {
		/* A second point ends the number: 1.2.3 stops before .3. */
		if (*p == '.' && !point)
			point = 1;
		else if (hex ? ishex(*p) : isdig(*p))
			*any = 1;
		else
			break;
	}
	return p;
}

/* An exponent marker, an optional sign and digits: taken only whole. */
static const unsigned char *exponent(const unsigned char *p, const unsigned char *end,
				     char marker)
{
	const unsigned char *q = p;

	if (q == end || (*q | 0x20) != (unsigned char)marker)
		return p;
	q++;
	if (q < end && (*q == '+' || *q == '-'))
		q++;
	/* Without a digit the marker is given back: 1e+ reads as 1 and leaves e+. */
	if (q == end || !isdig(*q))
		return p;
	while (q < end && isdig(*q))
		q++;
	return q;
}

int hetextfloat(struct textin *in, size_t *at)
{
	const unsigned char *p, *end = in->end;

	*at = heskipws(in);
	p = in->p;
	if (p < end && (*p == '+' || *p == '-'))
		p++;
	if (p == end)
		return HE_ESHORT;
	if (matchword(p, end, "inf")) {
		/* A partial infinity counts as inf: infinit leaves init unread. */
		p += matchword(p, end, "infinity") ? 8 : 3;
	} else if (matchword(p, end, "nan")) {
		p += 3;
		/* nan(chars) is taken with its closing parenthesis, and with at
		 * most 65534 chars. */
		if (p < end && *p == '(') {
			size_t k = 1;

			while (k < 65535 && (size_t)(end - p) > k &&
			       (isdig(p[k]) || p[k] == '_' || (unsigned)(p[k] | 0x20) - 'a' < 26))
				k++;
			if ((size_t)(end - p) > k && p[k] == ')')
				p += k + 1;
		}
	} else {
		/* The prefix counts only with a hex digit after it, a point between allowed; 0xg reads as
		   0 and leaves xg. */
		int hex = end - p >= 3 && p[0] == '0' && (p[1] | 0x20) == 'x' &&
			  (ishex(p[2]) || (p[2] == '.' && end - p >= 4 && ishex(p[3])));
		int any = 0;

		if (hex)
			p += 2;
		p = mantissa(p, end, hex, &any);
		if (!any)
			return HE_ESYNTAX;
		/* The exponent's digits are decimal in both bases; in hex, e is already a mantissa digit,
		   so p is the marker. */
		p = exponent(p, end, hex ? 'p' : 'e');
	}
	in->p = p;
	heskipws(in);
	return HE_OK;
}
