/* The description's header: its values in the order they are read and
 * written, after the mode flag.  X(name, type) for each, the type int32_t
 * or, for c alone, double: 4 or 8 bytes, little-endian, in the binary
 * encoding, and one number in the text. */
#ifndef HEADFIELDS_H
#define HEADFIELDS_H

#include <stddef.h>
#include <stdint.h>

#define HEADFIELDS(X)       \
	X(d, int32_t)       \
	X(n, int32_t)       \
	X(m, int32_t)       \
	X(c, double)        \
	X(maxlen, int32_t)  \
	X(minklen, int32_t) \
	X(maxklen, int32_t) \
	X(minchar, int32_t) \
	X(maxchar, int32_t) \
	X(loop, int32_t)    \
	X(numiter, int32_t) \
	X(hasseed, int32_t) \
	X(seed, int32_t)

/* A member of a record of the fields, by name and type. */
#define HEADFIELD_MEMBER(name, type) type name;

/* The fields as a record. */
struct headvalues {
	HEADFIELDS(HEADFIELD_MEMBER)
};

/* HF_d to HF_seed, the fields' places in the order, and their count. */
#define HEADFIELD_INDEX(name, type) HF_##name,
enum headfield { HEADFIELDS(HEADFIELD_INDEX) NHEADFIELDS };

/* The binary header as bytes: offsetof(struct headbytes, name) is a
 * field's offset from the first byte after the flag line, and sizeof the
 * header's size. */
#define HEADFIELD_BYTES(name, type) unsigned char name[sizeof(type)];
struct headbytes {
	HEADFIELDS(HEADFIELD_BYTES)
};

/* The name of field k, for the diagnostics. */
static inline const char *headname(int k)
{
#define HEADFIELD_NAME(name, type) #name,
	static const char *const names[] = { HEADFIELDS(HEADFIELD_NAME) };
#undef HEADFIELD_NAME
	return names[k];
}

/* The binary size of field k, 4 or 8. */
static inline size_t headsize(int k)
{
#define HEADFIELD_SIZE(name, type) sizeof(type),
	static const size_t size[] = { HEADFIELDS(HEADFIELD_SIZE) };
#undef HEADFIELD_SIZE
	return size[k];
}

/* The binary offset of field k. */
static inline size_t headoffset(int k)
{
#define HEADFIELD_OFFSET(name, type) offsetof(struct headbytes, name),
	static const size_t at[] = { HEADFIELDS(HEADFIELD_OFFSET) };
#undef HEADFIELD_OFFSET
	return at[k];
}

#endif
