/* A whole file's bytes: mapped, or read into memory. */
#ifndef HASHEVAL_FILE_H
#define HASHEVAL_FILE_H

#include <stddef.h>

#include "hasheval.h"

struct hefile {
	const unsigned char *data;
	size_t size;
	void *map;   /* the mapping, or NULL */
	void *mem;   /* the allocation, or NULL */
};

/* Maps a regular file unless copy is set or it cannot be mapped; reads it
 * otherwise (a pipe or a terminal to its end). */
int heopenfile(struct hefile *file, const char *path, int copy, struct heerror *err);

/* Memory for a large array that is read at random: on huge pages where the
 * system allows, so that a lookup seldom misses the TLB.  Freed with
 * free(). */
void *hebigalloc(size_t bytes);
void heclosefile(struct hefile *file);

#endif
