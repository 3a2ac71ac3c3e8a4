/*
 * Tells keys from other strings with hashgen's recogniser: prints each line
 * of standard input with its index, or with "-" when it is not a key.
 * Build with the recogniser kw.c and its header kw.h:
 *
 *	hashgen -K kw_ -R kw.c < keys
 *	cc -o lookup kw.c lookup.c
 */
#include <stdio.h>
#include <string.h>

#include "kw.h"

int main(void)
{
	char line[4097];

	while (fgets(line, sizeof line, stdin)) {
		size_t len = strcspn(line, "\n");
		int h = kw_lookup(line, len);

		line[len] = '\0';
		if (h >= 0)
			printf("%s %d\n", line, h);
		else
			printf("%s -\n", line);
	}
	return 0;
}
