/* Prints each key of standard input with its value under hash(). */
#include <stdio.h>
#include <string.h>
#ifdef WITHLEN
int hash(const unsigned char *key, int len);
#define HASH(k) hash((const unsigned char *)(k), (int)strlen(k))
#else
int hash(const unsigned char *key);
#define HASH(k) hash((const unsigned char *)(k))
#endif

int main(void)
{
	char line[4097];

	while (fgets(line, sizeof line, stdin)) {
		line[strcspn(line, "\n")] = '\0';
		printf("%s %d\n", line, HASH(line));
	}
	return 0;
}
