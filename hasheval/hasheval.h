/*
 * hasheval: evaluates the description of a generated hash function at run
 * time, with the value that the C function hashout -s writes for it gives,
 * and looks keys up in its key list.
 *
 * A loaded function and a loaded key list are read-only: any number of
 * threads may call heeval and helookup on them at once.  Nothing here
 * prints, aborts or keeps global state; every failure is a code and a
 * message in the caller's struct heerror.  hasheval(3) tells the rest.
 */
#ifndef HASHEVAL_H
#define HASHEVAL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The shared library exports the interface alone. */
#if defined(HASHEVAL_EXPORT) && defined(__GNUC__)
#define HEAPI __attribute__((visibility("default")))
#else
#define HEAPI
#endif

/* The interface's version, which heversion gives as the library was
 * built: a later minor version only adds to it. */
#define HE_VERSION_MAJOR 1
#define HE_VERSION_MINOR 1
#define HE_VERSION (HE_VERSION_MAJOR * 1000 + HE_VERSION_MINOR)

HEAPI int heversion(void);

/* Result codes; hestrerror names each. */
enum {
	HE_OK = 0,
	HE_ESYS,
	HE_ENOMEM,
	HE_ESYNTAX,
	HE_ESHORT,
	HE_ELONG,
	HE_ERANGE,
	HE_EVALUE,
	HE_EKEYS,
	HE_EINVAL,
	HE_EREFUSED
};

/* What the code means, in a few words; a code of no meaning has a text
 * too. */
HEAPI const char *hestrerror(int code);

/* Load flags: any other bit, or one that a call does not take, gives
 * HE_EINVAL. */
enum {
	HE_CHECK = 1,   /* also check every value and key that hashgen writes */
	HE_COPY = 2,    /* from a file: read it into memory instead of mapping it */
	HE_INPLACE = 4, /* from memory: use the caller's bytes, do not copy */
	HE_PACK = 8     /* hold g in the fewest bits its values need */
};

/* What went wrong and where: byte is the offset in the input (or, for a
 * key list, of the line), -1 when no place applies.  The reserved space is
 * kept for later fields; a failure sets it to zero. */
struct heerror {
	int code;
	long long byte;
	char msg[256];
	long long reserved[4];
};

/* The header values of a loaded description.  size is the record's size
 * in the library that filled it: a field that a later version adds lies
 * beyond an older library's size. */
struct heheader {
	uint32_t size;
	int32_t d, n, m, maxlen, minklen, maxklen, minchar, maxchar, loop;
	int32_t numiter, hasseed, seed;
	int binary;
	double c;
};

struct hefunc;
struct hekeys;

/* Loads a description, text or binary, from the file at path: a binary one
 * is mapped and used in place unless HE_COPY; see hasheval(3) on replacing
 * a mapped file.  Flags HE_CHECK, HE_COPY and HE_PACK (which copies the
 * arrays, packed, and lets the file go). */
HEAPI int heload(struct hefunc **f, const char *path, int flags, struct heerror *err);

/* The same from a descriptor that the caller opened and still owns: a
 * regular file from its first byte, anything else read from where it
 * stands. */
HEAPI int heloadfd(struct hefunc **f, int fd, int flags, struct heerror *err);

/* Loads a description from size bytes at data; with HE_INPLACE a binary
 * description is used where it lies and data must outlive the function.
 * Flags HE_CHECK, HE_INPLACE and HE_PACK. */
HEAPI int heloadmem(struct hefunc **f, const void *data, size_t size, int flags,
		    struct heerror *err);

HEAPI void hefree(struct hefunc *f);

/* The value of the len bytes at key: what the emitted function gives for
 * them (with -s): -1 for a length outside minklen..maxklen or a byte
 * outside minchar..maxchar.  A NUL byte ends the key, as it ends the
 * emitted function's walk.  The g sum wraps as a 32-bit int, so a value
 * other than -1 lies in -(m-1)..m-1; after HE_CHECK it lies in 0..m-1. */
HEAPI int heeval(const struct hefunc *f, const void *key, size_t len);

/* The values of count keys at once: out[i] = heeval(f, keys[i], lens[i]).
 * keys, lens and out hold count entries each.  Faster than a loop of
 * heeval where the keys or the function are not in the caches, since
 * the reads of many keys overlap. */
HEAPI void heevalmany(const struct hefunc *f, size_t count, const void *const *keys,
		      const size_t *lens, int *out);

HEAPI const struct heheader *hehead(const struct hefunc *f);

/* The bytes the function holds: its arrays, mapped, allocated or packed,
 * the cells its walk reads, and its own record. */
HEAPI size_t hememory(const struct hefunc *f);

/* Loads the function's key list, one key per line, each line ended by a
 * newline, no NUL byte, under 4096 bytes; the key on line i has the value
 * i - 1.  The list must have m keys (none when m is 1 gives the empty
 * list); with HE_CHECK every key must have its value.  The keys are copied
 * into slots of their own (a file is read once, mapped unless HE_COPY;
 * with HE_INPLACE keys too long for a slot stay in the caller's bytes).  f
 * must outlive the key list.  Flags as for heload, heloadfd and heloadmem. */
HEAPI int heloadkeys(struct hekeys **k, const struct hefunc *f, const char *path, int flags,
		     struct heerror *err);
HEAPI int heloadkeysfd(struct hekeys **k, const struct hefunc *f, int fd, int flags,
		       struct heerror *err);
HEAPI int heloadkeysmem(struct hekeys **k, const struct hefunc *f, const void *data, size_t size,
			int flags, struct heerror *err);

HEAPI void hekeysfree(struct hekeys *k);

/* The index of the len bytes at key in the list, or -1 when they are not
 * one of its keys. */
HEAPI int helookup(const struct hekeys *k, const void *key, size_t len);

/* The indexes of count keys at once: out[i] = helookup(k, keys[i],
 * lens[i]), as heevalmany gives values. */
HEAPI void helookupmany(const struct hekeys *k, size_t count, const void *const *keys,
			const size_t *lens, int *out);

/* The number of keys, and the bytes the list holds: at most its keys'
 * bytes and 8 bytes a key, beside its own record. */
HEAPI size_t hekeycount(const struct hekeys *k);
HEAPI size_t hekeysmemory(const struct hekeys *k);

/* Building a function from keys in memory, as hashgen builds it from a
 * key list: the same options give the same function, and the messages are
 * hashgen's (without its name).  A key holds no NUL or newline byte and is
 * under 4096 bytes long.  Any number of builds may run at once, each on
 * keys of its own; a build uses threads of its own for large sets, and
 * never changes the caller's keys. */
struct hebuildopts {
	uint32_t size;  /* the record's size, set by hebuildinit */
	int d;          /* 2 or 3 tables; 0: 2 up to 100,000 keys, else 3 */
	int maxlen;     /* the rows of each table, 1 to 4096; 0: the fewest
			 * at which no two keys conflict */
	double ratio;   /* the size of g a key at the first try, above 0 and
			 * at most 100; 0: 2.09 for two tables, 1.23 for three */
	int seed;       /* 0 to 2147483647, with HE_SEED; else drawn from the
			 * keys and options */
	int tries;      /* the most tables to draw, 1 to 1000000 */
	int jobs;       /* the most threads, 1 to 256; 0: by the keys and the
			 * processors, as hashgen */
	int flags;      /* HE_FOLD, HE_SEED */
	long long reserved[4];
};

/* Build flags, and hewrite's. */
enum {
	HE_FOLD = 16,   /* ASCII letters match in either case (-I): the keys
			 * are folded to lower case for the function and its
			 * key list */
	HE_SEED = 32,   /* the seed is given */
	HE_BINARY = 64  /* hewrite: the binary encoding, not text */
};

/* The defaults: hashgen's without options. */
HEAPI void hebuildinit(struct hebuildopts *o);

/* Builds the function of count keys, key i the len[i] bytes at keys[i]
 * with the value i; o NULL for the defaults.  With k not NULL, also its
 * key list, as heloadkeys gives it.  A repeated key, a conflict at the
 * maxlen given, keys equal but for case under HE_FOLD, no tables within
 * the tries and too many keys are HE_EREFUSED, with hashgen's line that
 * names the lines (1-based) and what to change; a key hashgen cannot take
 * is HE_EKEYS. */
HEAPI int hebuild(struct hefunc **f, struct hekeys **k, const void *const *keys, const size_t *lens,
		  size_t count, const struct hebuildopts *o, struct heerror *err);

/* The same on size bytes of lines at data, each ended by a newline (the
 * last one may lack it), as hashgen reads its input. */
HEAPI int hebuildlines(struct hefunc **f, struct hekeys **k, const void *data, size_t size,
		       const struct hebuildopts *o, struct heerror *err);

/* Writes the description of f in text, or in binary with HE_BINARY: the
 * bytes hashgen writes for the same build.  hewrite creates or empties
 * path, and removes it when the write fails. */
HEAPI int hewrite(const struct hefunc *f, const char *path, int flags, struct heerror *err);
HEAPI int hewritefd(const struct hefunc *f, int fd, int flags, struct heerror *err);

#undef HEAPI

#ifdef __cplusplus
}
#endif

#endif
