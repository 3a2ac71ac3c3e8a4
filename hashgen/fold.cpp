/*
 * Sorts the keys' indices by folded bytes, looks for clashes between neighbours in that order, and
 * rewrites the keys only once none is found.
 */
#include "fold.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

unsigned char lower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// <0, 0 or >0 as a and b compare folded.
int foldcmp(const unsigned char *a, const unsigned char *b)
{
    // Needs no test of b's end: its NUL differs from any other byte of a and stops the loop.
    while (*a && lower(*a) == lower(*b))
        a++, b++;
    return lower(*a) - lower(*b);
}

}  // namespace

clash foldkeys(keyset *ks)
{
    size_t count = keycount(ks);
    std::vector<uint32_t> order(count);
    for (size_t i = 0; i < count; i++)
        order[i] = static_cast<uint32_t>(i);
    // Equal folded keys end up side by side in line order.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return foldcmp(ks->first[a], ks->first[b]) < 0; });
    clash p{false, 0, 0};
    for (size_t i = 1; i < count; i++) {
        const unsigned char *a = ks->first[order[i - 1]], *b = ks->first[order[i]];
        // Needs the keys still unfolded: "Ab" and "ab" clash, while "ab" twice is passed over.
        if (foldcmp(a, b) != 0 || std::strcmp(reinterpret_cast<const char *>(a), reinterpret_cast<const char *>(b)) == 0)
            continue;
        auto first = static_cast<int32_t>(std::min(order[i - 1], order[i]) + 1);
        auto second = static_cast<int32_t>(std::max(order[i - 1], order[i]) + 1);
        if (!p.found || first < p.first || (first == p.first && second < p.second))
            p = {true, first, second};
    }
    if (p.found)
        return p;
    // Folding keeps each key's length, so ks->longest still holds.
    for (size_t i = 0; i < count; i++)
        for (unsigned char *c = ks->first[i]; *c; c++)
            *c = lower(*c);
    return p;
}
