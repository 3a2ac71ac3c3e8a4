#include "seed.h"

#include <cstring>

namespace {

// One more word into the hash h, through keyclash's mixing function.
uint64_t add(uint64_t h, uint64_t v)
{
    return mix(h ^ (v + 0x9e3779b97f4a7c15u));
}

}  // namespace

int32_t keyseed(const keyset *ks, uint64_t options)
{
    uint64_t h = add(0, options);
    for (unsigned char *const *k = ks->first; k != ks->last; k++) {
        size_t len = std::strlen(reinterpret_cast<const char *>(*k));
        h = add(h, len);
        // Eight bytes a word, little-endian whatever the machine, so that
        // the seed is the same everywhere; the last word holds the rest.
        for (size_t i = 0; i < len; i += 8) {
            uint64_t w = 0;
            for (size_t j = 0; j < 8 && i + j < len; j++)
                w |= static_cast<uint64_t>((*k)[i + j]) << (8 * j);
            h = add(h, w);
        }
    }
    return static_cast<int32_t>(h >> 33);
}
