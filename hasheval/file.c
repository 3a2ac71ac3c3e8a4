/* Reading a file: a mapping where one is allowed, else read() as far as
 * the load needs; and the large arrays' memory. */
#define _POSIX_C_SOURCE 200809L
/* madvise and MADV_HUGEPAGE, where the system has them. */
#define _DEFAULT_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file.h"
#include "func.h"

void *hasheval_bigalloc(size_t bytes)
{
	const size_t huge = (size_t)2 << 20;
	void *p = NULL;

	if (bytes < 2 * huge || posix_memalign(&p, huge, bytes) != 0)
		return malloc(bytes > 0 ? bytes : 1);
#ifdef MADV_HUGEPAGE
	madvise(p, bytes, MADV_HUGEPAGE);
#endif
	return p;
}

/* The first read asks for a header's bytes; each later one for as many
 * again as were read, or, once need knows, for all it may take (a regular
 * file no more than its size and the one byte that tells that it grew). */
enum { FIRSTREAD = 64 };

static int readsome(struct hefile *file, int fd, int regular, size_t hint, hasheval_need *need,
		    void *ctx, struct heerror *err)
{
	size_t cap = FIRSTREAD, len = 0;
	uint64_t limit = UINT64_MAX;
	unsigned char *buf = malloc(cap), *more;

	if (!buf)
		return hasheval_seterr(err, HE_ENOMEM, -1, "no memory for %zu bytes of input", cap);
	file->more = 1;
	while (len < limit) {
		ssize_t got;

		if (len == cap) {
			size_t want = cap > SIZE_MAX / 2 ? SIZE_MAX : cap * 2;

			if (limit != UINT64_MAX && hint > want)
				want = hint;
			if (limit < want)
				want = (size_t)limit;
			if (!(more = hasheval_bigalloc(want))) {
				free(buf);
				return hasheval_seterr(err, HE_ENOMEM, -1,
						       "no memory for %zu bytes of input", want);
			}
			memcpy(more, buf, len);
			free(buf);
			buf = more;
			cap = want;
		}
		got = regular ? pread(fd, buf + len, (size_t)(cap - len), (off_t)len)
			      : read(fd, buf + len, (size_t)(cap - len));
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0) {
			int e = errno;

			free(buf);
			return hasheval_syserr(err, e, "the input cannot be read");
		}
		if (got == 0) {
			file->more = 0;
			break;
		}
		len += (size_t)got;
		if (need(ctx, buf, len, &limit))
			break;
	}
	file->data = buf;
	file->size = len;
	file->mem = buf;
	return HE_OK;
}

int hasheval_readfd(struct hefile *file, int fd, int copy, hasheval_need *need, void *ctx,
		    struct heerror *err)
{
	struct stat st;
	int regular;

	memset(file, 0, sizeof *file);
	if (fstat(fd, &st) != 0)
		return hasheval_syserr(err, errno, "the file cannot be examined");
	if (S_ISDIR(st.st_mode))
		return hasheval_syserr(err, EISDIR, "the file cannot be read");
	regular = S_ISREG(st.st_mode);
	if (regular && (uintmax_t)st.st_size > SIZE_MAX - 1)
		return hasheval_seterr(err, HE_ENOMEM, -1, "the file is too large for memory");
	if (regular && !copy && st.st_size > 0) {
		void *p = mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);

		if (p != MAP_FAILED) {
			file->data = p;
			file->size = (size_t)st.st_size;
			file->map = p;
			return HE_OK;
		}
	}
	return readsome(file, fd, regular, regular ? (size_t)st.st_size + 1 : 0, need, ctx, err);
}

int hasheval_open(const char *path, int *fd, struct heerror *err)
{
	if (!path)
		return hasheval_seterr(err, HE_EINVAL, -1, "no file name");
	do
		*fd = open(path, O_RDONLY | O_CLOEXEC);
	while (*fd < 0 && errno == EINTR);
	return *fd < 0 ? hasheval_syserr(err, errno, "the file cannot be opened") : HE_OK;
}

void hasheval_closefile(struct hefile *file)
{
	if (file->map)
		munmap(file->map, file->size);
	free(file->mem);
	memset(file, 0, sizeof *file);
}
