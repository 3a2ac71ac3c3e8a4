/* A file's bytes: mapped, or read into memory as far as a load needs. */
#ifndef HASHEVAL_FILE_H
#define HASHEVAL_FILE_H

#include <stddef.h>
#include <stdint.h>

#include "hasheval.h"

struct hefile {
	const unsigned char *data;
	size_t size;
	int more;    /* reading stopped before the end */
	void *map;   /* the mapping, or NULL */
	void *mem;   /* the allocation, or NULL */
};

/* What a load makes of the bytes read so far: nonzero when it needs no
 * more of them (they hold a fault, or all it takes); else *limit is the
 * most bytes it can take, UINT64_MAX while that is not known. */
typedef int hasheval_need(void *ctx, const unsigned char *data, size_t size, uint64_t *limit);

/* The bytes of fd: a regular file mapped from its first byte unless copy
 * is set or it cannot be mapped; otherwise read (a regular file from its
 * first byte, anything else from where it stands) to its end, or as far
 * as need says. */
int hasheval_readfd(struct hefile *file, int fd, int copy, hasheval_need *need, void *ctx,
		    struct heerror *err);

/* Opens path for hasheval_readfd into *fd. */
int hasheval_open(const char *path, int *fd, struct heerror *err);

/* Memory for a large array that is read at random: on huge pages where the
 * system allows, so that a lookup seldom misses the TLB.  Freed with
 * free(). */
void *hasheval_bigalloc(size_t bytes);
void hasheval_closefile(struct hefile *file);

#endif
