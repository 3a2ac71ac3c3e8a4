// The seed of a run without -r: drawn from the keys and the options, so
// that the same keys and options give the same function every run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "keyclash.h"

extern "C" {
#include "func.h"
}

// The seed's hash: one chain over every word, so its time is the chain's:
// the words are whole loads, ready long before the chain takes them.  A
// key at a time, for a pass that does more with each.
struct seedchain {
    uint64_t h;
};

// One more word into the hash h, through keyclash's mixing function.
inline uint64_t seedadd(uint64_t h, uint64_t v)
{
    return mix(h ^ (v + 0x9e3779b97f4a7c15u));
}

inline seedchain seedstart(uint64_t options)
{
    return {seedadd(0, options)};
}

// The last word of a key of len bytes (1 or more): its bytes from at, 1 to
// 8 of them, in loads that stay within the key and take no branch on the
// count but at 4 and 8 bytes.
inline uint64_t seedlastword(const unsigned char *key, size_t at, size_t len)
{
    size_t r = len - at;
    if (len >= 8)
        return ldle64(key + len - 8) >> (64 - 8 * r);
    if (r >= 4)
        return ld32(key) | static_cast<uint64_t>(ld32(key + r - 4)) << (8 * (r - 4));
    uint64_t mid = key[r / 2], end = key[r - 1];
    return key[0] | mid << (8 * (r / 2)) | end << (8 * (r - 1));
}

// The key of len bytes into the chain: its length, then eight bytes a
// word, little-endian whatever the machine, so that the seed is the same
// everywhere; the last word holds the rest.
inline void seedkey(seedchain &c, const unsigned char *key, size_t len)
{
    uint64_t h = seedadd(c.h, len);
    size_t i = 0;
    for (; i + 8 < len; i += 8)
        h = seedadd(h, ldle64(key + i));
    if (len > 0)
        h = seedadd(h, seedlastword(key, i, len));
    c.h = h;
}

inline int32_t seedof(const seedchain &c)
{
    return static_cast<int32_t>(c.h >> 33);
}

// A seed from 0 to 2147483647 of the key bytes, their order, and what
// else decides the function (options, each folded in as a number).
int32_t keyseed(const keyset *ks, uint64_t options);
