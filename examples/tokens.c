/*
 * A lexer's use of the recogniser: splits C source on standard input into
 * identifiers, looks each up where it lies in the buffer (by pointer and
 * length, no NUL after it), and counts the keywords by kind, with data
 * kept in arrays in the order of the key list.
 *
 *	hashgen -K kw_ -R kw.c < keywords.txt
 *	cc -o tokens kw.c tokens.c
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kw.h"
#include "tokens.h"

/* What each keyword is, by token: the arrays in key order. */
enum kind { STORAGE, TYPE, QUALIFIER, FLOW, OTHER, KINDS };

static const char *const kindname[KINDS] = {
	"storage", "type", "qualifier", "flow", "other"
};

static const unsigned char kindof[KW_NKEYS] = {
	STORAGE, FLOW, FLOW, TYPE, QUALIFIER, FLOW, FLOW, FLOW,
	TYPE, FLOW, TYPE, STORAGE, TYPE, FLOW, FLOW, FLOW,
	OTHER, TYPE, TYPE, STORAGE, QUALIFIER, FLOW, TYPE,
	TYPE, OTHER, STORAGE, TYPE, FLOW, STORAGE, TYPE,
	TYPE, TYPE, QUALIFIER, FLOW, OTHER, OTHER,
	QUALIFIER, TYPE, TYPE, OTHER, TYPE, OTHER,
	OTHER, STORAGE
};

/* The enum and the arrays follow the key list: a list of another length
 * fails to compile here. */
typedef char tokensfollowthelist[T_IDENT == KW_NKEYS ? 1 : -1];

static int identbyte(int c, int first)
{
	return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
	       (!first && c >= '0' && c <= '9');
}

int main(void)
{
	static char text[1 << 20];
	size_t size = fread(text, 1, sizeof text, stdin), i = 0;
	unsigned long count[KINDS] = {0}, idents = 0;
	int k;

	while (i < size) {
		size_t start = i;
		enum token t;

		if (!identbyte((unsigned char)text[i], 1)) {
			i++;
			continue;
		}
		while (i < size && identbyte((unsigned char)text[i], 0))
			i++;
		k = kw_lookup(text + start, i - start);
		t = k >= 0 ? (enum token)k : T_IDENT;
		if (t == T_IDENT)
			idents++;
		else
			count[kindof[t]]++;
	}
	for (k = 0; k < KINDS; k++)
		printf("%s keywords %lu\n", kindname[k], count[k]);
	printf("other identifiers %lu\n", idents);
	return 0;
}
