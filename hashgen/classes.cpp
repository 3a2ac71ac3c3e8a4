// What the keys hold, and which of them could conflict: the header's
// ranges, the limits on the key count, and the choice of maxlen.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "hashgen.h"
#include "keyclash.h"
#include "misc.h"

// g[f0] + ... + g[f(d-1)], each below the key count m, must fit an int.
size_t maxkeys(int d)
{
    return static_cast<size_t>(INT_MAX) / static_cast<size_t>(d) + 1;
}

int64_t gsize(size_t count, int d, double ratio)
{
    double n = std::ceil(ratio * static_cast<double>(count)) + d;
    if (!(n <= INT_MAX))
        return -1;
    return static_cast<int64_t>(n);
}

namespace {

// A hash of the multiset of a key's bytes: keys that are rearrangements of
// each other hash alike.  No hash is 0, the empty slot.  Marks the bytes
// seen, and gives the key's length.
uint64_t bytehash(const uint64_t word[256], const unsigned char *key, bool seen[256], size_t &len)
{
    uint64_t sum = 0;
    const unsigned char *p = key;
    for (; *p; p++) {
        sum += word[*p];
        seen[*p] = true;
    }
    len = static_cast<size_t>(p - key);
    return mix(sum) | 1;
}

// A list without keys has the empty length range 1..0, so that the strict
// function rejects every string; keys without bytes get the range 'a'..'a'.
keyrange rangeof(const bool seen[256], size_t count, size_t minklen, size_t maxklen)
{
    if (count == 0)
        return {1, 0, 'a', 'a'};
    int32_t lo = 1, hi = 255;
    while (lo < 256 && !seen[lo])
        lo++;
    while (hi > 0 && !seen[hi])
        hi--;
    if (lo > hi)
        lo = hi = 'a';
    return {static_cast<int32_t>(minklen), static_cast<int32_t>(maxklen), lo, hi};
}

// Marks the keys whose hash another key has too.  The hashes go to parts
// by their top bits, and each part finds its repeats in a table small
// enough for the cache.
unsigned char *repeated(const uint64_t *hv, size_t count)
{
    int bits = 0;
    while ((count >> bits) > 4096)
        bits++;
    size_t parts = size_t{1} << bits;
    auto partof = [bits](uint64_t h) { return bits ? static_cast<size_t>(h >> (64 - bits)) : 0; };
    std::vector<size_t> start(parts + 1);
    for (size_t i = 0; i < count; i++)
        start[partof(hv[i]) + 1]++;
    size_t widest = 0;
    for (size_t p = 0; p < parts; p++) {
        widest = std::max(widest, start[p + 1]);
        start[p + 1] += start[p];
    }
    // The hashes in part order, each with its key.
    struct entry {
        uint64_t h;
        size_t key;
    };
    auto *bypart = static_cast<entry *>(bigalloc(count * sizeof(entry)));
    {
        std::vector<size_t> fill(start.begin(), start.end() - 1);
        for (size_t i = 0; i < count; i++)
            bypart[fill[partof(hv[i])]++] = {hv[i], i};
    }
    size_t size = 16;
    while (size < 2 * widest)
        size *= 2;
    auto *slot = static_cast<entry *>(xmalloc(size * sizeof(entry)));
    auto *mark = static_cast<unsigned char *>(xcalloc(count, 1));
    for (size_t p = 0; p < parts; p++) {
        size_t mask = 16;
        while (mask < 2 * (start[p + 1] - start[p]))
            mask *= 2;
        mask -= 1;
        std::memset(slot, 0, (mask + 1) * sizeof(entry));
        for (size_t e = start[p]; e < start[p + 1]; e++) {
            entry x = bypart[e];
            for (size_t at = x.h & mask;; at = (at + 1) & mask) {
                if (slot[at].h == 0) {
                    slot[at] = x;
                    break;
                }
                if (slot[at].h == x.h) {
                    mark[x.key] = mark[slot[at].key] = 1;
                    break;
                }
            }
        }
    }
    release(slot);
    release(bypart);
    return mark;
}

}  // namespace

// The keys whose hash is met twice are the candidates.  Two keys that are
// not rearrangements may share a hash: that only adds a candidate, which
// the exact check then clears.
candidates anagrams(const keyset *ks, uint64_t seed)
{
    size_t count = keycount(ks);
    uint64_t word[256];
    for (int b = 0; b < 256; b++)
        word[b] = mix(seed + static_cast<uint64_t>(b));
    auto *hv = static_cast<uint64_t *>(bigalloc(count * sizeof(uint64_t)));
    bool seen[256] = {};
    size_t minklen = SIZE_MAX, maxklen = 0;
    for (size_t i = 0; i < count; i++) {
        size_t len;
        hv[i] = bytehash(word, ks->first[i], seen, len);
        minklen = std::min(minklen, len);
        maxklen = std::max(maxklen, len);
    }
    unsigned char *mark = repeated(hv, count);
    size_t k = 0;
    for (size_t i = 0; i < count; i++)
        k += mark[i];
    candidates c{};
    c.range = rangeof(seen, count, minklen, maxklen);
    c.set.first = static_cast<unsigned char **>(xmalloc(k * sizeof(unsigned char *)));
    c.line = static_cast<int32_t *>(xmalloc(k * sizeof(int32_t)));
    c.len = static_cast<int32_t *>(xmalloc(k * sizeof(int32_t)));
    c.hash = static_cast<uint64_t *>(xmalloc(k * sizeof(uint64_t)));
    c.set.last = c.set.limit = c.set.first + k;
    k = 0;
    for (size_t i = 0; i < count; i++) {
        if (!mark[i])
            continue;
        unsigned char *key = ks->first[i];
        c.set.first[k] = key;
        c.hash[k] = hv[i];
        c.len[k] = static_cast<int32_t>(std::strlen(reinterpret_cast<char *>(key)));
        c.set.longest = std::max(c.set.longest, c.len[k]);
        c.line[k++] = static_cast<int32_t>(i + 1);
    }
    release(mark);
    release(hv);
    return c;
}

void freecandidates(candidates &c)
{
    release(c.set.first);
    release(c.line);
    release(c.hash);
    release(c.len);
    c.set.first = c.set.last = c.set.limit = nullptr;
    c.line = c.len = nullptr;
    c.hash = nullptr;
}

// Every conflict at maxlen lies between two candidates, and findclash on
// the candidates reports the pair it would report on the whole list: the
// classes of keys with equal groups are whole among them, in input order.
conflict conflictat(const candidates &c, int32_t maxlen)
{
    if (keycount(&c.set) < 2)
        return {false, 0, 0};
    clash k = findclash(&c.set, maxlen);
    if (!k.found)
        return {false, 0, 0};
    return {true, c.line[k.first - 1], c.line[k.second - 1]};
}

namespace {

// A class: candidates with one hash, which holds every set of keys that
// are rearrangements of each other.
struct member {
    uint64_t hash;
    uint32_t at;   // in the candidates
    int32_t len;
};

struct dealt {
    size_t at, len;  // in the scratch text
};

// Whether two keys of the class with length above maxlen conflict at
// maxlen: their dealt groups are equal.  Shorter keys have one byte a
// group and conflict only with an equal key.
bool conflicts(const candidates &c, const member *cls, size_t k, int32_t maxlen, std::string &text,
               std::vector<dealt> &split, unsigned char *buf)
{
    text.clear();
    split.clear();
    for (size_t i = 0; i < k; i++) {
        if (cls[i].len <= maxlen)
            continue;
        keysplit s = keysplitof(c.set.first[cls[i].at], static_cast<size_t>(maxlen), buf);
        split.push_back({text.size(), s.glen});
        text.append(reinterpret_cast<const char *>(s.group), s.glen);
    }
    auto less = [&](const dealt &a, const dealt &b) {
        return std::string_view(text).substr(a.at, a.len) < std::string_view(text).substr(b.at, b.len);
    };
    auto same = [&](const dealt &a, const dealt &b) {
        return std::string_view(text).substr(a.at, a.len) == std::string_view(text).substr(b.at, b.len);
    };
    if (split.size() > 2)
        std::sort(split.begin(), split.end(), less);
    for (size_t i = 1; i < split.size(); i++)
        if (same(split[i - 1], split[i]))
            return true;
    return false;
}

// Whether the class holds one key twice.
bool repeats(const candidates &c, const member *cls, size_t k, std::vector<std::string_view> &keys)
{
    keys.clear();
    for (size_t i = 0; i < k; i++)
        keys.emplace_back(reinterpret_cast<const char *>(c.set.first[cls[i].at]), static_cast<size_t>(cls[i].len));
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
}

}  // namespace

// Repeated keys conflict at every maxlen; without them, maxlen is free when
// no class holds two keys that conflict at it, and each maxlen that is not
// is shown so by the first class with a conflict.  From maxlen = the
// longest candidate on, no key conflicts but with an equal one.
int32_t firstfree(const candidates &c, conflict &repeat)
{
    size_t count = keycount(&c.set);
    std::vector<member> all(count);
    for (size_t i = 0; i < count; i++)
        all[i] = {c.hash[i], static_cast<uint32_t>(i), c.len[i]};
    std::sort(all.begin(), all.end(), [](const member &a, const member &b) {
        return a.hash != b.hash ? a.hash < b.hash : a.at < b.at;
    });
    std::vector<size_t> start;  // of each class in all, and the end
    for (size_t i = 0; i < count; i++)
        if (i == 0 || all[i].hash != all[i - 1].hash)
            start.push_back(i);
    start.push_back(count);

    std::string text;
    std::vector<dealt> split;
    auto *buf = static_cast<unsigned char *>(xmalloc(2 * linemax));
    int32_t last = std::max(c.set.longest, 1), maxlen = 0;
    bool repeated = false;
    std::vector<std::string_view> keys;
    for (size_t k = 0; k + 1 < start.size() && !repeated; k++)
        repeated = repeats(c, &all[start[k]], start[k + 1] - start[k], keys);
    if (repeated) {
        repeat = conflictat(c, last);
    } else {
        for (maxlen = 1; maxlen < last; maxlen++) {
            bool clash = false;
            for (size_t k = 0; k + 1 < start.size() && !clash; k++)
                clash = conflicts(c, &all[start[k]], start[k + 1] - start[k], maxlen, text, split, buf);
            if (!clash)
                break;
        }
    }
    release(buf);
    return maxlen;
}
