/*
 * Scans the keys in parallel, each thread into its own record so that no lock is needed, then
 * merges the records into one range.
 */
#include "range.h"

#include <vector>

#include "team.h"

keyrange rangefrom(const keyseen &s, size_t count)
{
    // Without keys minklen is still SIZE_MAX, which the cast below would turn into -1.
    if (count == 0)
        return {1, 0, 'a', 'a'};
    // No byte is NUL: a list whose keys hold none has lo above hi.
    int32_t lo = static_cast<int32_t>(s.lo), hi = static_cast<int32_t>(s.hi);
    if (lo > hi)
        lo = hi = 'a';
    return {static_cast<int32_t>(s.minklen), static_cast<int32_t>(s.maxklen), lo, hi};
}

keyrange rangeof(const keyset *ks, int jobs)
{
    size_t count = keycount(ks);
    std::vector<keyseen> shares(static_cast<size_t>(jobs));
    runteam(jobs, [&](const team &t, int i) {
        share s = shareof(t, i, 0, count);
        keyseen &mine = shares[static_cast<size_t>(i)];
        for (size_t j = s.lo; j < s.hi; j++)
            seekey(mine, ks->first[j], keylen(ks, j));
    });
    // A thread whose share was empty leaves its starting values, such as lo 255 and hi 0, which
    // change no minimum or maximum here.
    keyseen all;
    for (const keyseen &s : shares) {
        all.lo = std::min(all.lo, s.lo);
        all.hi = std::max(all.hi, s.hi);
        all.minklen = std::min(all.minklen, s.minklen);
        all.maxklen = std::max(all.maxklen, s.maxklen);
    }
    return rangefrom(all, count);
}
