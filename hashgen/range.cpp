#include "range.h"

#include <cstddef>

keyrange rangeof(const keyset *ks)
{
    size_t count = keycount(ks);
    if (count == 0)
        return {1, 0, 'a', 'a'};
    bool seen[256] = {};
    size_t minklen = SIZE_MAX, maxklen = 0;
    for (size_t i = 0; i < count; i++) {
        const unsigned char *p = ks->first[i];
        for (; *p; p++)
            seen[*p] = true;
        auto len = static_cast<size_t>(p - ks->first[i]);
        minklen = len < minklen ? len : minklen;
        maxklen = len > maxklen ? len : maxklen;
    }
    int32_t lo = 1, hi = 255;
    while (lo < 256 && !seen[lo])
        lo++;
    while (hi > 0 && !seen[hi])
        hi--;
    if (lo > hi)
        lo = hi = 'a';
    return {static_cast<int32_t>(minklen), static_cast<int32_t>(maxklen), lo, hi};
}
