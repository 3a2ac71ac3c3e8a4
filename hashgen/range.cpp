/*
 * Finds the bounds of the keys' lengths and bytes in one parallel pass. Team members each scan a
 * share of the keys into a separate seen, so they write no common state. The calling thread merges
 * these once runteam returns.
 */
#include "range.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "team.h"

namespace {

// What a member's share of the keys holds.
struct seen {
    bool byte[256] = {};
    // Start values that leave the merge unchanged when a member scans no keys.
    size_t minklen = SIZE_MAX, maxklen = 0;
};

void scan(const keyset *ks, size_t lo, size_t hi, seen &s)
{
    for (size_t i = lo; i < hi; i++) {
        const unsigned char *p = ks->first[i];
        for (; *p; p++)
            s.byte[*p] = true;
        auto len = static_cast<size_t>(p - ks->first[i]);
        s.minklen = std::min(s.minklen, len);
        s.maxklen = std::max(s.maxklen, len);
    }
}

}  // namespace

keyrange rangeof(const keyset *ks, int jobs)
{
    size_t count = keycount(ks);
    if (count == 0)
        return {1, 0, 'a', 'a'};
    std::vector<seen> shares(static_cast<size_t>(jobs));
    runteam(jobs, [&](const team &t, int i) {
        share s = shareof(t, i, 0, count);
        scan(ks, s.lo, s.hi, shares[static_cast<size_t>(i)]);
    });
    seen all;
    for (const seen &s : shares) {
        for (int b = 0; b < 256; b++)
            all.byte[b] = all.byte[b] || s.byte[b];
        all.minklen = std::min(all.minklen, s.minklen);
        all.maxklen = std::max(all.maxklen, s.maxklen);
    }
    int32_t lo = 1, hi = 255;
    while (lo < 256 && !all.byte[lo])
        lo++;
    while (hi > 0 && !all.byte[hi])
        hi--;
    // Only empty keys: no byte was marked, so lo ran to 256 and hi fell to 0.
    if (lo > hi)
        lo = hi = 'a';
    return {static_cast<int32_t>(all.minklen), static_cast<int32_t>(all.maxklen), lo, hi};
}
