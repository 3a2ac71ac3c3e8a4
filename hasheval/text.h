/* The text encoding's readers: integers as "%d\n" reads them, but only
 * within the int range, floating numbers as "%lg\n" does, over bytes in
 * memory. */
#ifndef HASHEVAL_TEXT_H
#define HASHEVAL_TEXT_H

#include <stddef.h>
#include <stdint.h>

struct textin {
	const unsigned char *base, *p, *end;
	/* More bytes may follow end: a value that reaches it is not yet
	 * whole, and reads as the input's end. */
	int more;
};

void hasheval_textstart(struct textin *in, const unsigned char *data, size_t size, int more);

/* Skips white space; returns the offset reached. */
size_t hasheval_skipws(struct textin *in);

/* The next integer and the white space after it.  *at is the offset where
 * it starts (or where reading stopped).  Returns HE_OK, HE_ESHORT at the
 * end of the input, HE_ESYNTAX for no number, HE_ERANGE for one outside
 * the int range. */
int hasheval_textint(struct textin *in, int32_t *v, size_t *at);

/* Up to count integers as hasheval_textint reads them, stored at out (when
 * not NULL) as little-endian int32; stops before the first value of
 * another form (a plus sign, ten digits or more, no number, the input's
 * end) and returns how many it read. */
uint64_t hasheval_textints(struct textin *in, unsigned char *out, uint64_t count);

/* The next floating number into *v: the longest prefix that forms one,
 * and the white space after it. */
int hasheval_textfloat(struct textin *in, double *v, size_t *at);

size_t hasheval_textpos(const struct textin *in);
size_t hasheval_textleft(const struct textin *in);

#endif
