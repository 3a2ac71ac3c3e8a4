#include "seed.h"

#include <cstring>

namespace {

uint64_t mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9e3779b97f4a7c15u + (h << 6) + (h >> 2);
    h *= 0xbf58476d1ce4e5b9u;
    return h ^ (h >> 31);
}

}  // namespace

int32_t keyseed(const keyset *ks, uint64_t options)
{
    uint64_t h = mix(0, options);
    for (unsigned char *const *k = ks->first; k != ks->last; k++) {
        size_t len = std::strlen(reinterpret_cast<const char *>(*k));
        h = mix(h, len);
        // Eight bytes a word, little-endian whatever the machine, so that
        // the seed is the same everywhere; the last word holds the rest.
        for (size_t i = 0; i < len; i += 8) {
            uint64_t w = 0;
            for (size_t j = 0; j < 8 && i + j < len; j++)
                w |= static_cast<uint64_t>((*k)[i + j]) << (8 * j);
            h = mix(h, w);
        }
    }
    return static_cast<int32_t>(h >> 33);
}
