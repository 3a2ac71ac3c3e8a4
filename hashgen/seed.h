// The seed of a run without -r: drawn from the keys and the options, so
// that the same keys and options give the same function every run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "keyclash.h"
#include "words.h"

// The seed's hash: one chain over every word, so its time is the chain's:
// the words are whole loads, ready long before the chain takes them.  A
// key at a time, for a pass that does more with each.  Each step is
// h = mix(h ^ (v + k)), held as y with h = mixend(y): the last shift of one
// step and the first of the next then take one xor of shifts of y.
struct seedchain {
    uint64_t y;
};

constexpr uint64_t seedstep = 0x9e3779b97f4a7c15u;

// One more word into the chain: x ^ x >> 30 of x = mixend(y) ^ w, where
// the shift of a xor is the xor of the shifts.
inline uint64_t seedadd(uint64_t y, uint64_t v)
{
    uint64_t w = v + seedstep;
    return mixmid(((y >> 31) ^ (y >> 30)) ^ ((y >> 61) ^ (y ^ (w ^ (w >> 30)))));
}

inline seedchain seedstart(uint64_t options)
{
    return {seedadd(0, options)};
}

// The key of len bytes into the chain: its length, then eight bytes a
// word, little-endian whatever the machine, so that the seed is the same
// everywhere; the last word holds the rest.
inline void seedkey(seedchain &c, const unsigned char *key, size_t len)
{
    uint64_t y = seedadd(c.y, len);
    eachword(key, len, [&](uint64_t v, size_t) { y = seedadd(y, v); });
    c.y = y;
}

inline int32_t seedof(const seedchain &c)
{
    return static_cast<int32_t>(mixend(c.y) >> 33);
}

// A seed from 0 to 2147483647 of the key bytes, their order, and what
// else decides the function (options, each folded in as a number).
int32_t keyseed(const keyset *ks, uint64_t options);
