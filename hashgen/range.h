// What the keys hold, for the header: the bounds of their lengths and bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "keyclash.h"
#include "words.h"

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

// The low r bytes of word v of a key seen, those past r zero.  The word
// is filled out with copies of its first byte, so that all eight count,
// and a word of bytes all within lo to hi, as most are once a few keys are
// seen, is passed over whole where the bounds let a test of the word
// tell: a byte's borrow or carry only reaches those above it.  No branch
// waits on r, which the keys' lengths make hard to foresee.
inline void seeword(keyseen &s, uint64_t v, size_t r)
{
    v |= byteones * (v & 0xff) & ~lowbytes(r);
    if (s.lo <= 128 && s.hi <= 127) {
        uint64_t below = (v - byteones * s.lo) & ~v & bytehighs;
        uint64_t above = ((v + byteones * (127 - s.hi)) | v) & bytehighs;
        if ((below | above) == 0)
            return;
    }
    for (int b = 0; b < 8; b++) {
        auto c = static_cast<unsigned>(v >> (8 * b) & 0xff);
        s.lo = std::min(s.lo, c);
        s.hi = std::max(s.hi, c);
    }
}

inline void seelength(keyseen &s, size_t len)
{
    s.minklen = std::min(s.minklen, len);
    s.maxklen = std::max(s.maxklen, len);
}

// key of len bytes, none of them NUL, seen.
inline void seekey(keyseen &s, const unsigned char *key, size_t len)
{
    eachword(key, len, [&](uint64_t v, size_t r) { seeword(s, v, r); });
    seelength(s, len);
}

// The range of the keys seen, count of them.
keyrange rangefrom(const keyseen &s, size_t count);

// The range of ks, scanned by a team of at most jobs threads.
keyrange rangeof(const keyset *ks, int jobs);
