// A key's bytes as words, eight a load, for the passes that read every
// byte of every key: the words' loads are then the only ones a byte, and
// one pass can take the words for all its ends at once.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
#include "func.h"
}

// The last word of a key of len bytes (1 or more): its bytes from at, 1 to
// 8 of them, in loads that stay within the key and take no branch on the
// count but at 4 and 8 bytes.
inline uint64_t lastword(const unsigned char *key, size_t at, size_t len)
{
    size_t r = len - at;
    if (len >= 8)
        return ldle64(key + len - 8) >> (64 - 8 * r);
    if (r >= 4)
        return ld32(key) | static_cast<uint64_t>(ld32(key + r - 4)) << (8 * (r - 4));
    uint64_t mid = key[r / 2], end = key[r - 1];
    return key[0] | mid << (8 * (r / 2)) | end << (8 * (r - 1));
}

// f(v, r) for each word of the key of len bytes, in order: the bytes of v
// from the lowest are the key's, little-endian whatever the machine, r of
// them, 8 but in the last, which holds 1 to 8 with the rest zero.
template <typename F> inline void eachword(const unsigned char *key, size_t len, F f)
{
    size_t i = 0;
    for (; i + 8 < len; i += 8)
        f(ldle64(key + i), size_t{8});
    if (len > 0)
        f(lastword(key, i, len), len - i);
}

constexpr uint64_t byteones = 0x0101010101010101u, bytehighs = 0x8080808080808080u;

// The low r bytes of a word.
inline uint64_t lowbytes(size_t r)
{
    return r >= 8 ? UINT64_MAX : (uint64_t{1} << (8 * r)) - 1;
}

// Whether one of the low r bytes of v is a NUL or a newline.  A byte's
// borrow only reaches those above it, so that the bytes past r decide
// nothing.
inline bool nulornewlineword(uint64_t v, size_t r)
{
    auto zero = [](uint64_t x) { return (x - byteones) & ~x & bytehighs; };
    return ((zero(v) | zero(v ^ byteones * '\n')) & lowbytes(r)) != 0;
}

// Whether any of the len bytes at key is a NUL or a newline, which no key
// of a list holds.
inline bool nulornewline(const unsigned char *key, size_t len)
{
    bool found = false;
    eachword(key, len, [&](uint64_t v, size_t r) { found |= nulornewlineword(v, r); });
    return found;
}
