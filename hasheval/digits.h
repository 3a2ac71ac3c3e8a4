/* The significant digits of a floating number in text, kept for strtod in
 * a copy without a point (so that no locale's point applies): at most
 * DIGITSKEEP of them, more than a double's correct rounding needs, then a
 * 1 for any nonzero digit dropped, so that a number of any length is read
 * in flat memory.  The library's text reader and hashout's read through
 * it, each over its own input. */
#ifndef DIGITS_H
#define DIGITS_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

enum { DIGITSKEEP = 800 };

struct digits {
	char s[DIGITSKEEP + 40];
	size_t kept;
	int64_t shift; /* digits the point moves, from the kept digits' end */
	int started, sticky;
};

/* Digit c of the mantissa, after the point when point. */
static inline void digitsadd(struct digits *d, unsigned c, int point)
{
	if (!d->started && c == '0') {
		d->shift -= point;
		return;
	}
	d->started = 1;
	if (d->kept < DIGITSKEEP) {
		d->s[d->kept++] = (char)c;
		d->shift -= point;
	} else {
		d->sticky |= c != '0';
		d->shift += !point;
	}
}

/* The value of the digits, in base 10 or 16, times 10^e (2^e when hex).
 * The exponent is bounded where the result no longer changes. */
static inline double digitsvalue(struct digits *d, int hex, int64_t e)
{
	char s[sizeof d->s + 2] = "0x";
	int64_t at;

	if (!d->started)
		return 0;
	if (d->sticky) {
		d->s[d->kept++] = '1';
		d->shift--;
	}
	at = e + (hex ? 4 : 1) * d->shift;
	if (at > 2000000000)
		at = 2000000000;
	if (at < -2000000000)
		at = -2000000000;
	snprintf(d->s + d->kept, sizeof d->s - d->kept, "%c%lld", hex ? 'p' : 'e', (long long)at);
	if (!hex)
		return strtod(d->s, NULL);
	for (at = 0; d->s[at]; at++)
		s[at + 2] = d->s[at];
	s[at + 2] = '\0';
	return strtod(s, NULL);
}

#endif
