/*
 * Tells keys from other strings with a generated function and its key
 * table: prints each line of standard input with its value, or with "-"
 * when it is not a key.  Build with the emitted hash.c (written with -s,
 * since it sees strings that are not keys) and the key table keys.c.
 */
#include <stdio.h>
#include <string.h>

int hash(const unsigned char *key);
extern const char *const keys[];
extern const int keylen[];

int main(void)
{
	char line[4097];

	while (fgets(line, sizeof line, stdin)) {
		int len = (int)strcspn(line, "\n");
		int h;

		line[len] = '\0';
		h = hash((const unsigned char *)line);
		if (h >= 0 && len == keylen[h] && memcmp(keys[h], line, len) == 0)
			printf("%s %d\n", line, h);
		else
			printf("%s -\n", line);
	}
	return 0;
}
