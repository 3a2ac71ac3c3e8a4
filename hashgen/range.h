// What the keys hold, for the header: the bounds of their lengths and bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "keyclash.h"

// A list without keys has the empty length range 1..0, so that the strict
// function rejects every string; keys without bytes get the range 'a'..'a'.
struct keyrange {
    int32_t minklen, maxklen, minchar, maxchar;
};

// What keys seen so far hold: their least and greatest byte and length.
// A key at a time, for a pass that does more with each.
struct keyseen {
    unsigned lo = 255, hi = 0;
    size_t minklen = SIZE_MAX, maxklen = 0;
};

// key of len bytes, none of them NUL, seen.
inline void seekey(keyseen &s, const unsigned char *key, size_t len)
{
    unsigned char lo = 255, hi = 0;
    for (size_t i = 0; i < len; i++) {
        lo = std::min(lo, key[i]);
        hi = std::max(hi, key[i]);
    }
    s.lo = std::min(s.lo, static_cast<unsigned>(lo));
    s.hi = std::max(s.hi, static_cast<unsigned>(hi));
    s.minklen = std::min(s.minklen, len);
    s.maxklen = std::max(s.maxklen, len);
}

// The range of the keys seen, count of them.
keyrange rangefrom(const keyseen &s, size_t count);

// The range of ks, scanned by a team of at most jobs threads.
keyrange rangeof(const keyset *ks, int jobs);
