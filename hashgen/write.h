// What hashgen writes: the description of a function for hashout, and the
// key table in C.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "function.h"
#include "hasheval.h"
#include "headfields.h"

// Output through a buffer to a file descriptor; a failed write is fatal.
struct output {
    int fd;
    const char *name;  // for the diagnostic
    char buf[1 << 16];
    size_t len;
};
void flush(output &o);

// Writes s through the buffer of o.
void put(output &o, std::string_view s);

// The bytes of the binary encoding before g: the flag line and the header.
constexpr size_t binaryhead = 4 + sizeof(headbytes);

// The flag line and the header of the binary encoding, at out.
void encodehead(const heheader &h, unsigned char *out);

// The description of f, as the library loaded it, in text or binary; a
// team of at most jobs threads formats the text of large arrays.
void writedescription(output &o, const hefunc *f, bool binary, int jobs = 1);

// The keys as C: prefix"keys" the string literals and prefix"keylen" their
// lengths, in the order of their values, and prefix"nkeys" their number.
void writekeytable(output &o, const keyset *ks, std::string_view prefix);

// A key as the text of a C string literal, quotes included; any byte is
// visible.
std::string cquote(const unsigned char *key, size_t len);
