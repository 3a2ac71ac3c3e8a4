// keyclash -m maxlen: reads keys, one per line, and reports the first pair
// whose bytes at positions congruent modulo m form the same multiset for
// every residue.  A hash function that adds one table entry per byte, taken
// from row (position modulo m), gives such keys equal sums whatever its
// tables hold.

#include "keyclash.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <unistd.h>

#include "misc.h"

namespace {

int cmpchar(unsigned char a, unsigned char b)
{
    return a - b;
}

// Sorts a group's bytes: insertion for short groups, counting for long.
void sortgroup(unsigned char *p, size_t n)
{
    if (n <= 32) {
        for (size_t i = 1; i < n; i++) {
            unsigned char c = p[i];
            size_t j = i;
            for (; j > 0 && cmpchar(p[j - 1], c) > 0; j--)
                p[j] = p[j - 1];
            p[j] = c;
        }
        return;
    }
    size_t count[256] = {};
    for (size_t i = 0; i < n; i++)
        count[p[i]]++;
    for (int c = 0; c < 256; c++)
        for (size_t k = count[c]; k > 0; k--)
            *p++ = static_cast<unsigned char>(c);
}

// Deals key (len bytes) into groups at out; returns one past the last byte
// written.  Only groups 0 .. min(len, m) - 1 can hold bytes.
unsigned char *deal(const unsigned char *key, size_t len, size_t groups, unsigned char *out)
{
    size_t used = len < groups ? len : groups;
    for (size_t j = 0; j < used; j++) {
        if (j > 0)
            *out++ = 0;
        unsigned char *start = out;
        for (size_t p = j; p < len; p += groups)
            *out++ = key[p];
        sortgroup(start, static_cast<size_t>(out - start));
    }
    return out;
}

}  // namespace

// Orders two dealt keys group by group: one byte comparison, a prefix
// sorting first.
int cmpsplit(const keysplit &a, const keysplit &b)
{
    int c = std::memcmp(a.group, b.group, a.glen < b.glen ? a.glen : b.glen);
    if (c != 0)
        return c;
    return a.glen < b.glen ? -1 : a.glen > b.glen;
}

// Deals key into buf, which holds 2 * linemax bytes.
keysplit keysplitof(const unsigned char *key, size_t groups, unsigned char *buf)
{
    size_t len = std::strlen(reinterpret_cast<const char *>(key));
    unsigned char *end = deal(key, len, groups, buf);
    return {static_cast<uint32_t>(end - buf), buf};
}

namespace {

uint64_t mix(uint64_t x)
{
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9u;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebu;
    return x ^ (x >> 31);
}

// A hash of a key's groups that does not depend on the order of the bytes
// within a group: the sum of one random word for each (group, byte).  Keys
// with equal groups hash alike; other keys do with chance 2^-64, and the
// check compares them in full anyway.  The words come from a seed of this
// run, so that no key list can be made to collide on purpose; the outcome
// never depends on them.
struct grouphash {
    uint64_t seed;
    size_t groups;
    size_t rows;  // groups with their words in table
    uint64_t *table;
};

grouphash newhash(size_t groups)
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    int local = 0;
    uint64_t seed = mix(static_cast<uint64_t>(ts.tv_nsec) ^ static_cast<uint64_t>(ts.tv_sec) << 32 ^
                        static_cast<uint64_t>(getpid()) << 16 ^
                        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&local)));
    grouphash h = {seed, groups, groups < 64 ? groups : 64, nullptr};
    h.table = static_cast<uint64_t *>(xmalloc(h.rows * 256 * sizeof(uint64_t)));
    for (size_t i = 0; i < h.rows * 256; i++)
        h.table[i] = mix(seed + i);
    return h;
}

uint64_t hashkey(const grouphash &h, const unsigned char *key)
{
    uint64_t sum = 0;
    size_t j = 0;
    for (const unsigned char *p = key; *p; p++) {
        sum += j < h.rows ? h.table[j * 256 + *p] : mix(h.seed + (j * 256 + *p));
        if (++j == h.groups)
            j = 0;
    }
    return mix(sum);
}

// Slots of the class table: the hash's high half, then the 1-based line of
// the class's first key; 0 is an empty slot.  The top bit of the line marks
// a class that has a second key.
constexpr uint64_t second = uint64_t{1} << 31;

struct pairs {
    int32_t *pos;  // first and second line of each class with two keys
    size_t n, cap;
};

void addpair(pairs &p, int32_t a, int32_t b)
{
    if (p.n == p.cap) {
        p.cap = p.cap ? 2 * p.cap : 16;
        p.pos = static_cast<int32_t *>(xrealloc(p.pos, 2 * p.cap * sizeof(int32_t)));
    }
    p.pos[2 * p.n] = a;
    p.pos[2 * p.n + 1] = b;
    p.n++;
}

}  // namespace

clash findclash(const keyset *ks, int32_t maxlen)
{
    size_t count = keycount(ks);
    // Groups at or past the longest key's length are empty for every key:
    // any m from there on gives the same outcome.
    size_t widest = ks->longest > 0 ? static_cast<size_t>(ks->longest) : 1;
    size_t groups = static_cast<size_t>(maxlen) < widest ? static_cast<size_t>(maxlen) : widest;

    // Keys with equal groups form a class.  Ordered by groups, then by
    // input position, all keys lie in classes side by side: the first two
    // adjacent equal keys are the first two keys of the class with two keys
    // or more whose groups sort first.  So: find the classes, then compare
    // only those.
    //
    // Keys go to parts by the top bits of their hash, in input order, and
    // each part finds its classes in a table small enough to stay in the
    // cache; equal keys always share a part.
    grouphash h = newhash(groups);
    int bits = 0;
    while ((count >> bits) > 65536)
        bits++;
    size_t parts = size_t{1} << bits;
    auto *hv = static_cast<uint64_t *>(xmalloc(count * sizeof(uint64_t)));
    auto *start = static_cast<size_t *>(xcalloc(parts + 1, sizeof(size_t)));
    auto partof = [bits](uint64_t x) { return bits ? static_cast<size_t>(x >> (64 - bits)) : 0; };
    for (size_t i = 0; i < count; i++) {
        hv[i] = hashkey(h, ks->first[i]);
        start[partof(hv[i]) + 1]++;
    }
    size_t widestpart = 0;
    for (size_t p = 0; p < parts; p++) {
        widestpart = std::max(widestpart, start[p + 1]);
        start[p + 1] += start[p];
    }
    // An entry: the low half of the hash, then the key's position; beside
    // it the key, so that the parts need not look the key up at random.
    auto *entry = static_cast<uint64_t *>(xmalloc(count * sizeof(uint64_t)));
    auto *entrykey = static_cast<const unsigned char **>(xmalloc(count * sizeof(unsigned char *)));
    {
        auto *fill = static_cast<size_t *>(xmalloc(parts * sizeof(size_t)));
        std::memcpy(fill, start, parts * sizeof(size_t));
        for (size_t i = 0; i < count; i++) {
            size_t at = fill[partof(hv[i])]++;
            entry[at] = hv[i] << 32 | i;
            entrykey[at] = ks->first[i];
        }
        release(fill);
    }
    release(hv);

    size_t cap = 16;
    while (cap < widestpart + widestpart / 2)
        cap *= 2;
    auto *slot = static_cast<uint64_t *>(xmalloc(cap * sizeof(uint64_t)));
    // The first key of each slot's class, at hand for the comparison.
    auto *slotkey = static_cast<const unsigned char **>(xmalloc(cap * sizeof(unsigned char *)));
    auto *bufa = static_cast<unsigned char *>(xmalloc(4 * linemax));
    unsigned char *bufb = bufa + 2 * linemax;
    pairs dup = {nullptr, 0, 0};
    for (size_t p = 0; p < parts; p++) {
        size_t size = 16;
        while (size < (start[p + 1] - start[p]) * 3 / 2)
            size *= 2;
        std::memset(slot, 0, size * sizeof(uint64_t));
        for (size_t e = start[p]; e < start[p + 1]; e++) {
            uint64_t tag = entry[e] >> 32;
            auto i = static_cast<int32_t>(entry[e] & 0xffffffffu);
            for (size_t at = tag & (size - 1);; at = (at + 1) & (size - 1)) {
                uint64_t sl = slot[at];
                if (sl == 0) {
                    slot[at] = tag << 32 | static_cast<uint64_t>(i + 1);
                    slotkey[at] = entrykey[e];
                    break;
                }
                if (sl >> 32 != tag)
                    continue;
                auto first = static_cast<int32_t>((sl & (second - 1)) - 1);
                keysplit a = keysplitof(slotkey[at], groups, bufa);
                keysplit b = keysplitof(entrykey[e], groups, bufb);
                if (cmpsplit(a, b) != 0)
                    continue;
                if (!(sl & second)) {
                    slot[at] = sl | second;
                    addpair(dup, first, i);
                }
                break;
            }
        }
    }

    clash c = {false, 0, 0};
    if (dup.n > 0) {
        size_t best = 0;
        keysplit low = keysplitof(ks->first[dup.pos[0]], groups, bufa);
        for (size_t k = 1; k < dup.n; k++) {
            keysplit x = keysplitof(ks->first[dup.pos[2 * k]], groups, low.group == bufa ? bufb : bufa);
            if (cmpsplit(x, low) < 0) {
                low = x;
                best = k;
            }
        }
        c = {true, dup.pos[2 * best] + 1, dup.pos[2 * best + 1] + 1};
    }
    // Released here so that the check can run again in one process.
    release(dup.pos);
    release(bufa);
    release(slotkey);
    release(slot);
    release(entrykey);
    release(entry);
    release(start);
    release(h.table);
    return c;
}
