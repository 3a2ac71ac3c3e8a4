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

int cmpsplit(const keysplit &a, const keysplit &b)
{
    int c = std::memcmp(a.group, b.group, a.glen < b.glen ? a.glen : b.glen);
    if (c != 0)
        return c;
    return a.glen < b.glen ? -1 : a.glen > b.glen;
}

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
// within a group: the sum of one random word for each (group, byte), taken
// from a table for the first groups and, past them, the product of a
// random odd word of the byte and one of the group.  Keys with equal groups
// hash alike; other keys seldom do, and the check compares them in full
// anyway.  The words come from a seed of this run, so that no key list can
// be made to collide on purpose; the outcome never depends on them.
struct grouphash {
    uint64_t seed;
    size_t groups;
    size_t rows;      // groups with their words in table
    uint64_t *table;  // rows * 256 words, then 256 byte words, then a word
                      // for each group past the rows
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
    size_t words = h.rows * 256 + 256 + (groups - h.rows);
    h.table = static_cast<uint64_t *>(xmalloc(words * sizeof(uint64_t)));
    for (size_t i = 0; i < words; i++)
        h.table[i] = mix(seed + i) | (i >= h.rows * 256);
    return h;
}

// Row by row of groups, the first groups from the table and the rest by
// their products; byte by byte when there is one group.
uint64_t hashkey(const grouphash &h, const unsigned char *key)
{
    uint64_t sum = 0;
    if (h.groups == 1) {
        for (const unsigned char *p = key; *p; p++)
            sum += h.table[*p];
        return mix(sum);
    }
    size_t len = std::strlen(reinterpret_cast<const char *>(key));
    const uint64_t *byte = h.table + h.rows * 256, *group = byte + 256 - h.rows;
    for (const unsigned char *row = key, *end = key + len; row < end; row += h.groups) {
        size_t n = std::min(h.groups, static_cast<size_t>(end - row));
        size_t j = 0;
        for (; j < n && j < h.rows; j++)
            sum += h.table[j * 256 + row[j]];
        for (; j < n; j++)
            sum += byte[row[j]] * group[j];
    }
    return mix(sum);
}

// Slots of the class table: the hash's low half, then the 1-based line of
// the class's first key; 0 is an empty slot.  The top bit of the line marks
// a class that has a second key.
constexpr uint64_t hassecond = uint64_t{1} << 31;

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

// The working record of one check.
struct check {
    const keyset *ks;
    size_t count, groups;
    grouphash h;
    int bits;                        // of the hash that choose a key's part
    size_t parts;
    size_t *start;                   // the first entry of each part, and the end
    size_t widestpart;
    uint64_t *entry;                 // the hash's low half, then the key's position
    const unsigned char **entrykey;  // beside each entry its key, at hand
    unsigned char *bufa, *bufb;      // two dealt keys
    pairs dup;                       // the first two keys of each class of two
};

size_t partof(const check &c, uint64_t x)
{
    return c.bits ? static_cast<size_t>(x >> (64 - c.bits)) : 0;
}

// Hashes every key and lays the entries out part by part, in input order
// within a part.
void partition(check &c)
{
    c.h = newhash(c.groups);
    c.bits = 0;
    while ((c.count >> c.bits) > 65536)
        c.bits++;
    c.parts = size_t{1} << c.bits;
    auto *hv = static_cast<uint64_t *>(xmalloc(c.count * sizeof(uint64_t)));
    c.start = static_cast<size_t *>(xcalloc(c.parts + 1, sizeof(size_t)));
    for (size_t i = 0; i < c.count; i++) {
        hv[i] = hashkey(c.h, c.ks->first[i]);
        c.start[partof(c, hv[i]) + 1]++;
    }
    c.widestpart = 0;
    for (size_t p = 0; p < c.parts; p++) {
        c.widestpart = std::max(c.widestpart, c.start[p + 1]);
        c.start[p + 1] += c.start[p];
    }
    c.entry = static_cast<uint64_t *>(xmalloc(c.count * sizeof(uint64_t)));
    c.entrykey = static_cast<const unsigned char **>(xmalloc(c.count * sizeof(unsigned char *)));
    auto *fill = static_cast<size_t *>(xmalloc(c.parts * sizeof(size_t)));
    std::memcpy(fill, c.start, c.parts * sizeof(size_t));
    for (size_t i = 0; i < c.count; i++) {
        size_t at = fill[partof(c, hv[i])]++;
        c.entry[at] = hv[i] << 32 | i;
        c.entrykey[at] = c.ks->first[i];
    }
    release(fill);
    release(hv);
}

// Part by part, the classes in a table of slots: a key whose hash meets a
// slot's is compared with the slot's first key in full, and the first two
// keys of each class of two or more are kept.
void findpairs(check &c)
{
    size_t cap = 16;
    while (cap < c.widestpart + c.widestpart / 2)
        cap *= 2;
    auto *slot = static_cast<uint64_t *>(xmalloc(cap * sizeof(uint64_t)));
    // The first key of each slot's class, at hand for the comparison.
    auto *slotkey = static_cast<const unsigned char **>(xmalloc(cap * sizeof(unsigned char *)));
    const unsigned char *dealtkey = nullptr;  // whose dealt form is in bufa
    keysplit dealt{};
    for (size_t p = 0; p < c.parts; p++) {
        size_t size = 16;
        while (size < (c.start[p + 1] - c.start[p]) * 3 / 2)
            size *= 2;
        std::memset(slot, 0, size * sizeof(uint64_t));
        for (size_t e = c.start[p]; e < c.start[p + 1]; e++) {
            uint64_t tag = c.entry[e] >> 32;
            auto i = static_cast<int32_t>(c.entry[e] & 0xffffffffu);
            for (size_t at = tag & (size - 1);; at = (at + 1) & (size - 1)) {
                uint64_t sl = slot[at];
                if (sl == 0) {
                    slot[at] = tag << 32 | static_cast<uint64_t>(i + 1);
                    slotkey[at] = c.entrykey[e];
                    break;
                }
                if (sl >> 32 != tag)
                    continue;
                auto first = static_cast<int32_t>((sl & (hassecond - 1)) - 1);
                // Equal keys are in one class, and need no dealing; the
                // class's first key is dealt once for all its members.
                const char *x = reinterpret_cast<const char *>(slotkey[at]);
                if (std::strcmp(x, reinterpret_cast<const char *>(c.entrykey[e])) != 0) {
                    if (dealtkey != slotkey[at]) {
                        dealt = keysplitof(slotkey[at], c.groups, c.bufa);
                        dealtkey = slotkey[at];
                    }
                    keysplit b = keysplitof(c.entrykey[e], c.groups, c.bufb);
                    if (cmpsplit(dealt, b) != 0)
                        continue;
                }
                if (!(sl & hassecond)) {
                    slot[at] = sl | hassecond;
                    addpair(c.dup, first, i);
                }
                break;
            }
        }
    }
    release(slotkey);
    release(slot);
}

// The pair of the class whose groups sort first.
clash firstpair(check &c)
{
    if (c.dup.n == 0)
        return {false, 0, 0};
    size_t best = 0;
    keysplit low = keysplitof(c.ks->first[c.dup.pos[0]], c.groups, c.bufa);
    for (size_t k = 1; k < c.dup.n; k++) {
        keysplit x = keysplitof(c.ks->first[c.dup.pos[2 * k]], c.groups, low.group == c.bufa ? c.bufb : c.bufa);
        if (cmpsplit(x, low) < 0) {
            low = x;
            best = k;
        }
    }
    return {true, c.dup.pos[2 * best] + 1, c.dup.pos[2 * best + 1] + 1};
}

// Released here so that the check can run again in one process.
void finish(check &c)
{
    release(c.dup.pos);
    release(c.bufa);
    release(c.entrykey);
    release(c.entry);
    release(c.start);
    release(c.h.table);
}

}  // namespace

// Keys with equal groups form a class.  Ordered by groups, then by input
// position, all keys lie in classes side by side: the first two adjacent
// equal keys are the first two keys of the class with two keys or more
// whose groups sort first.  So: find the classes, then compare only those.
// Keys go to parts by the top bits of their hash, and each part finds its
// classes in a table small enough to stay in the cache; equal keys always
// share a part.
clash findclash(const keyset *ks, int32_t maxlen)
{
    check c{};
    c.ks = ks;
    c.count = keycount(ks);
    // Groups at or past the longest key's length are empty for every key:
    // any maxlen from there on gives the same outcome.
    size_t widest = ks->longest > 0 ? static_cast<size_t>(ks->longest) : 1;
    c.groups = static_cast<size_t>(maxlen) < widest ? static_cast<size_t>(maxlen) : widest;
    c.bufa = static_cast<unsigned char *>(xmalloc(4 * linemax));
    c.bufb = c.bufa + 2 * linemax;
    partition(c);
    findpairs(c);
    clash k = firstpair(c);
    finish(c);
    return k;
}
