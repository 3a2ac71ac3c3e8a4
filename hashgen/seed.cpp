#include "seed.h"

#include <cstring>

extern "C" {
#include "func.h"
}

namespace {

// One more word into the hash h, through keyclash's mixing function.
uint64_t add(uint64_t h, uint64_t v)
{
    return mix(h ^ (v + 0x9e3779b97f4a7c15u));
}

// The last word of a key of len bytes (1 or more): its bytes from at, 1 to
// 8 of them, in loads that stay within the key and take no branch on the
// count but at 4 and 8 bytes.
uint64_t lastword(const unsigned char *key, size_t at, size_t len)
{
    size_t r = len - at;
    if (len >= 8)
        return ldle64(key + len - 8) >> (64 - 8 * r);
    if (r >= 4)
        return ld32(key) | static_cast<uint64_t>(ld32(key + r - 4)) << (8 * (r - 4));
    uint64_t mid = key[r / 2], end = key[r - 1];
    return key[0] | mid << (8 * (r / 2)) | end << (8 * (r - 1));
}

}  // namespace

// The hash is one chain over every word, so its time is the chain's: the
// words are whole loads, ready long before the chain takes them.
int32_t keyseed(const keyset *ks, uint64_t options)
{
    uint64_t h = add(0, options);
    for (unsigned char *const *k = ks->first; k != ks->last; k++) {
        const unsigned char *key = *k;
        size_t len = std::strlen(reinterpret_cast<const char *>(key));
        h = add(h, len);
        // Eight bytes a word, little-endian whatever the machine, so that
        // the seed is the same everywhere; the last word holds the rest.
        size_t i = 0;
        for (; i + 8 < len; i += 8)
            h = add(h, ldle64(key + i));
        if (len > 0)
            h = add(h, lastword(key, i, len));
    }
    return static_cast<int32_t>(h >> 33);
}
