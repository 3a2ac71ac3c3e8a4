/* Reading a whole file: a mapping where one is allowed, else read(); and
 * the large arrays' memory. */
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

void *hebigalloc(size_t bytes)
{
	const size_t huge = (size_t)2 << 20;
	void *p = NULL;

	/* Below 4 MiB plain malloc serves, as it does when the aligned request fails. Zero bytes are
	   asked for as one, so that NULL means failure alone. */
	if (bytes < 2 * huge || posix_memalign(&p, huge, bytes) != 0)
		return malloc(bytes > 0 ? bytes : 1);
#ifdef MADV_HUGEPAGE
	/* Only a hint: its result is ignored, since the memory serves on ordinary pages too. */
	madvise(p, bytes, MADV_HUGEPAGE);
#endif
	return p;
}

/* Reads fd to its end into a buffer that grows from hint bytes. */
static int readall(struct hefile *file, int fd, size_t hint, struct heerror *err)
{
	size_t cap = hint > 0 ? hint : 65536, len = 0;
	unsigned char *buf = hebigalloc(cap), *more;

	if (!buf)
		return heseterr(err, HE_ENOMEM, -1, "no memory for %zu bytes of input", cap);
	for (;;) {
		ssize_t got;

		/* A full buffer is doubled before the next read, since a read of zero bytes would return 0
		   and pass for the end of input. */
		if (len == cap) {
			/* One byte more tells a file that grew from one read whole. */
			if (cap > SIZE_MAX / 2) {
				free(buf);
				return heseterr(err, HE_ENOMEM, -1, "the input is too large");
			}
			more = realloc(buf, cap * 2);
			if (!more) {
				free(buf);
				return heseterr(err, HE_ENOMEM, -1, "no memory for %zu bytes of input",
					      cap * 2);
			}
			buf = more;
			cap *= 2;
		}
		got = read(fd, buf + len, cap - len);
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0) {
			/* Kept before free(), which may change errno. */
			int e = errno;

			free(buf);
			return hesyserr(err, e, "the input cannot be read");
		}
		if (got == 0)
			break;
		len += (size_t)got;
	}
	file->data = buf;
	file->size = len;
	file->mem = buf;
	return HE_OK;
}

int heopenfile(struct hefile *file, const char *path, int copy, struct heerror *err)
{
	struct stat st;
	int fd, rc;

	/* Cleared first, so that after any failure heclosefile finds nothing to unmap or free. */
	memset(file, 0, sizeof *file);
	if (!path)
		return heseterr(err, HE_EINVAL, -1, "no file name");
	do
		fd = open(path, O_RDONLY);
	while (fd < 0 && errno == EINTR);
	if (fd < 0)
		return hesyserr(err, errno, "the file cannot be opened");
	if (fstat(fd, &st) != 0) {
		rc = hesyserr(err, errno, "the file cannot be examined");
		close(fd);
		return rc;
	}
	if (S_ISDIR(st.st_mode)) {
		close(fd);
		return hesyserr(err, EISDIR, "the file cannot be read");
	}
	if (S_ISREG(st.st_mode) && (uintmax_t)st.st_size > SIZE_MAX - 1) {
		close(fd);
		return heseterr(err, HE_ENOMEM, -1, "the file is too large for memory");
	}
	/* An empty file goes to readall, since mmap refuses a length of zero; so does a file whose
	   mapping fails. */
	if (S_ISREG(st.st_mode) && !copy && st.st_size > 0) {
		void *p = mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);

		if (p != MAP_FAILED) {
			/* The mapping outlives the descriptor. */
			close(fd);
			file->data = p;
			file->size = (size_t)st.st_size;
			file->map = p;
			return HE_OK;
		}
	}
	/* The extra byte spares a doubling: a file of 100 bytes gets 101, so after 100 are read there
	   is still room for the read that returns 0. */
	rc = readall(file, fd, S_ISREG(st.st_mode) ? (size_t)st.st_size + 1 : 0, err);
	close(fd);
	return rc;
}

void heclosefile(struct hefile *file)
{
	/* The size is also the mapping's length, so callers must leave it unchanged. */
	if (file->map)
		munmap(file->map, file->size);
	free(file->mem);
	memset(file, 0, sizeof *file);
}
