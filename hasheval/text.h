/* The text encoding's readers: integers as "%d\n" reads them, floating
 * numbers as "%lg\n" does, over bytes in memory. */
#ifndef HASHEVAL_TEXT_H
#define HASHEVAL_TEXT_H

#include <stddef.h>
#include <stdint.h>

struct textin {
	const unsigned char *base, *p, *end;
};

void hetextstart(struct textin *in, const unsigned char *data, size_t size);

/* Skips white space; returns the offset reached. */
size_t heskipws(struct textin *in);

/* The next integer, reduced modulo 2^32, and the white space after it.
 * *at is the offset where it starts (or where reading stopped).  Returns
 * HE_OK, HE_ESHORT at the end of the input, HE_ESYNTAX for no number. */
int hetextint(struct textin *in, int32_t *v, size_t *at);

/* Up to count integers as hetextint reads them, stored at out (when not
 * NULL) as little-endian int32; stops before the first value of another
 * form (a plus sign, or no number) and returns how many it read. */
uint64_t hetextints(struct textin *in, unsigned char *out, uint64_t count);

/* The next floating number, skipped: the longest prefix that forms one,
 * and the white space after it. */
int hetextfloat(struct textin *in, size_t *at);

size_t hetextpos(const struct textin *in);
size_t hetextleft(const struct textin *in);

#endif
