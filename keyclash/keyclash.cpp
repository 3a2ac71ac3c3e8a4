// keyclash -m maxlen: reads keys, one per line, and reports the first pair
// whose bytes at positions congruent modulo m form the same multiset for
// every residue.  A hash function that adds one table entry per byte, taken
// from row (position modulo m), gives such keys equal sums whatever its
// tables hold.

#include "keyclash.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

thread_local constinit checktuning tuning;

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

// Whether key y of len bytes has the groups of key xkey, which is as
// long and dealt in x.  A group whose bytes lie as in xkey is the same;
// every other group of y is counted against x's, no sorting.  count holds
// 256 zeros and differs a zero for each group, and both are left so.
bool samegroups(const keysplit &x, const unsigned char *xkey, const unsigned char *y, size_t len, size_t groups,
                int *count, unsigned char *differs)
{
    // Stretches where the keys agree are passed over 64 bytes at a time.
    for (size_t at = 0; at < len; at += 64) {
        size_t n = len - at < 64 ? len - at : 64;
        if (std::memcmp(xkey + at, y + at, n) != 0)
            for (size_t p = at; p < at + n; p++)
                differs[p % groups] |= xkey[p] != y[p];
    }
    size_t used = len < groups ? len : groups;
    const unsigned char *g = x.group;
    bool same = true;
    for (size_t j = 0; j < used; j++) {
        size_t n = (len - j + groups - 1) / groups;
        if (differs[j]) {
            differs[j] = 0;
            for (size_t k = 0; k < n; k++)
                count[g[k]]++;
            for (size_t p = j; p < len; p += groups)
                count[y[p]]--;
            for (size_t k = 0; k < n; k++) {
                same = same && count[g[k]] == 0;
                count[g[k]] = 0;
            }
            for (size_t p = j; p < len; p += groups)
                count[y[p]] = 0;
        }
        g += n + 1;
    }
    return same;
}

// As cmpsplit of key's dealt form and x, dealing key only up to the first
// group that differs.
int cmpdealing(const keysplit &x, const unsigned char *key, size_t groups, unsigned char *buf)
{
    size_t len = std::strlen(reinterpret_cast<const char *>(key));
    size_t used = len < groups ? len : groups, at = 0;
    for (size_t j = 0; j < used; j++) {
        unsigned char *out = buf + at;
        if (j > 0)
            *out++ = 0;
        unsigned char *start = out;
        for (size_t p = j; p < len; p += groups)
            *out++ = key[p];
        sortgroup(start, static_cast<size_t>(out - start));
        size_t n = static_cast<size_t>(out - (buf + at)), left = x.glen > at ? x.glen - at : 0;
        int c = std::memcmp(buf + at, x.group + at, n < left ? n : left);
        if (c != 0)
            return c;
        if (left < n)
            return 1;
        at += n;
    }
    return at < x.glen ? -1 : 0;
}

// A hash of a key's groups that does not depend on the order of the bytes
// within a group: the sum of one random word for each (group, byte), taken
// from a table for the first groups and, past them, the product of a
// random odd word of the byte and one of the group.  Keys with equal groups
// hash alike; other keys seldom do, and the check compares them in full
// anyway.  The words come from a fixed seed, so that a list takes the same
// path in every run; the outcome never depends on them.
struct grouphash {
    size_t groups;
    size_t rows;      // groups with their words in table
    uint64_t *table;  // rows * 256 words, then 256 byte words, then a word
                      // for each group past the rows
};

grouphash newhash(size_t groups)
{
    constexpr uint64_t seed = 0x243f6a8885a308d3u;
    grouphash h = {groups, groups < 64 ? groups : 64, nullptr};
    size_t words = h.rows * 256 + 256 + (groups - h.rows);
    h.table = static_cast<uint64_t *>(xmalloc(words * sizeof(uint64_t)));
    for (size_t i = 0; i < words; i++)
        h.table[i] = mix(seed + i) | (i >= h.rows * 256);
    return h;
}

// Byte by byte while every group has its words in the table; else row by
// row of groups, the first groups from the table and the rest by their
// products.
uint64_t hashkey(const grouphash &h, const unsigned char *key)
{
    uint64_t sum = 0;
    if (h.groups == h.rows) {
        size_t j = 0;
        for (const unsigned char *p = key; *p; p++) {
            sum += h.table[j << 8 | *p];
            j = j + 1 == h.groups ? 0 : j + 1;
        }
        return mix(sum);
    }
    size_t len = std::strlen(reinterpret_cast<const char *>(key));
    const uint64_t *byte = h.table + h.rows * 256, *group = byte + 256 - h.rows;
    // Rows by index: a row's pointer never steps past the key's end.
    for (size_t at = 0; at < len; at += h.groups) {
        const unsigned char *row = key + at;
        size_t n = std::min(h.groups, len - at);
        size_t j = 0;
        for (; j < n && j < h.rows; j++)
            sum += h.table[j * 256 + row[j]];
        for (; j < n; j++)
            sum += byte[row[j]] * group[j];
    }
    return mix(sum);
}

// Slots of the class table: the key's tag, then the 1-based line of
// the class's first key; 0 is an empty slot.  The top bit of the line marks
// a class that has a second key.
constexpr uint64_t hassecond = uint64_t{1} << 31;

// Pairs of 0-based key positions, pos[2k] and pos[2k + 1], from the checked
// allocator.
struct pairs {
    int32_t *pos;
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

// The class table: open addressing, at most two thirds full, grown as
// classes come, so that its size follows the classes and not the keys.
struct slots {
    uint64_t *slot;
    size_t size, used;
    size_t last;  // the slot of the key put in before, or SIZE_MAX once moved
};

// A table of at least 16 slots: the size keys would need if all differed,
// up to slotcap.
void clearslots(slots &t, size_t keys)
{
    t.size = 16;
    while (t.size < keys + keys / 2 && t.size < tuning.slotcap)
        t.size *= 2;
    t.slot = static_cast<uint64_t *>(xrealloc(t.slot, t.size * sizeof(uint64_t)));
    t.used = 0;
    t.last = SIZE_MAX;
    std::memset(t.slot, 0, t.size * sizeof(uint64_t));
}

// The first slot a tag probes.  Its low bit is always clear; the part
// comes from other bits of the hash.
size_t home(const slots &t, uint64_t tag)
{
    return static_cast<size_t>(tag >> 1) & (t.size - 1);
}

void growslots(slots &t, slots &spare)
{
    std::swap(t, spare);
    t.size = 2 * spare.size;
    t.used = spare.used;
    t.last = SIZE_MAX;
    t.slot = static_cast<uint64_t *>(xrealloc(t.slot, t.size * sizeof(uint64_t)));
    std::memset(t.slot, 0, t.size * sizeof(uint64_t));
    for (size_t i = 0; i < spare.size; i++) {
        if (spare.slot[i] == 0)
            continue;
        // Each slot goes to the first free one from its tag's place, which
        // keeps every class on the probe path of its tag.
        size_t at = home(t, spare.slot[i] >> 32);
        while (t.slot[at] != 0)
            at = (at + 1) & (t.size - 1);
        t.slot[at] = spare.slot[i];
    }
}

// The working record of one check.
struct check {
    const keyset *ks;
    size_t count, groups;
    grouphash h;
    int bits;                    // of the tag that choose a key's part
    size_t parts;
    size_t *start;               // the first entry of each part, and the end
    uint64_t *entry;             // the key's tag, then samekey and its position
    slots t, spare;              // the class table, and its room to grow
    unsigned char *bufa, *bufb;  // two dealt keys
    int *tally;                  // 256 zeros, for samegroups
    unsigned char *differs;      // a zero a group, for samegroups
    const unsigned char *dealtkey;  // whose dealt form is in bufa
    keysplit dealt;
    size_t compared;  // keys compared in full with a class's first
    pairs dup;        // the first two keys of each class of two
    bool early;       // stop at the first class of two
    // partition's own, here so that a failed allocation leaves none held.
    uint32_t *tag;
    uint16_t *part;
    size_t *fill;
};

// Whether the check has what it was asked for.
bool done(const check &c)
{
    return c.early && c.dup.n > 0;
}

// The hash of key i: its top half is the key's tag, whose low bit is
// clear; the bottom half chooses its part.  For a key equal to the one
// before it, that key's hash (before) with the tag's low bit set, and no
// hashing.
constexpr uint64_t sameflag = uint64_t{1} << 32;

[[gnu::always_inline]] inline uint64_t hashof(const check &c, size_t i, uint64_t before)
{
    const unsigned char *key = c.ks->first[i];
    if (i > 0 && key[0] == c.ks->first[i - 1][0] &&
        std::strcmp(reinterpret_cast<const char *>(key), reinterpret_cast<const char *>(c.ks->first[i - 1])) == 0)
        return before | sameflag;
    return hashkey(c.h, c.ks->first[i]) & (static_cast<uint64_t>(tuning.tagmask) << 32 | 0xffffffffu) & ~sameflag;
}

// Puts key i, with its tag (low bit clear), in its class in the table: a
// key whose tag meets a slot's is compared with the slot's first key in
// full, and the first two keys of each class of two or more are kept.  A
// key the same as the one put in before it joins that key's class at once.
[[gnu::always_inline]] inline void classify(check &c, uint64_t tag, int32_t i, bool same)
{
    slots &t = c.t;
    same = same && t.last != SIZE_MAX;
    for (size_t at = same ? t.last : home(t, tag);; at = (at + 1) & (t.size - 1)) {
        uint64_t sl = t.slot[at];
        if (sl == 0) {
            t.slot[at] = tag << 32 | static_cast<uint64_t>(i + 1);
            t.last = at;
            if (3 * ++t.used > 2 * t.size)
                growslots(t, c.spare);
            return;
        }
        if (sl >> 32 != tag)
            continue;
        t.last = at;
        auto first = static_cast<int32_t>((sl & (hassecond - 1)) - 1);
        // Equal keys are in one class, and need no dealing; the class's
        // first key is dealt once for all its members.
        if (!same) {
            c.compared++;
            const unsigned char *x = c.ks->first[first], *y = c.ks->first[i];
            if (std::strcmp(reinterpret_cast<const char *>(x), reinterpret_cast<const char *>(y)) != 0) {
                size_t xlen = std::strlen(reinterpret_cast<const char *>(x));
                if (xlen != std::strlen(reinterpret_cast<const char *>(y)))
                    continue;
                if (c.dealtkey != x) {
                    c.dealt = keysplitof(x, c.groups, c.bufa);
                    c.dealtkey = x;
                }
                if (!samegroups(c.dealt, x, y, xlen, c.groups, c.tally, c.differs))
                    continue;
            }
        }
        if (!(sl & hassecond)) {
            t.slot[at] = sl | hassecond;
            addpair(c.dup, first, i);
        }
        return;
    }
}

// All classes in one table, key by key in input order, while they fit in
// slotcap slots: the keys are then read where they lie, one after another,
// however many of them are equal.  False, with nothing kept, when the
// classes outgrow the table, or when most keys so far began a class of
// their own and parts will serve them better.  A check that stops at the
// first pair keeps to the one table, which meets a pair soonest; so do the
// last fifth of the keys, which take less time here than all the keys
// again in parts.
bool inorder(check &c)
{
    clearslots(c.t, 0);
    uint64_t hv = 0;
    for (size_t i = 0; i < c.count && !done(c); i++) {
        hv = hashof(c, i, hv);
        auto tag = static_cast<uint32_t>(hv >> 32);
        classify(c, tag & ~1u, static_cast<int32_t>(i), tag & 1);
        bool late = 4 * (c.count - i) < i;
        if (!c.early && !late && (c.t.size > tuning.slotcap || (c.t.size >= 4096 && 2 * c.t.used > i))) {
            c.dup.n = 0;
            c.compared = 0;
            return false;
        }
    }
    return true;
}

// In an entry: the key equals the one before it in the list, and so the
// entry before it in its part.
constexpr uint64_t samekey = uint64_t{1} << 31;

// The part of a key: the top bits of the bottom half of its hash, which
// its tag, and so its slot, never uses.
uint16_t partof(const check &c, uint64_t hv)
{
    return c.bits ? static_cast<uint16_t>(static_cast<uint32_t>(hv) >> (32 - c.bits)) : 0;
}

// A key equal to the two before it is neither the first nor the second of
// its class, which already holds them: it takes no entry.  Its tag says so,
// as both its tag and the one before it have the low bit.
bool dropped(const uint32_t *tag, size_t i)
{
    return i > 0 && (tag[i] & tag[i - 1] & 1);
}

// Tags every key and lays the entries out part by part, in input order
// within a part.  The tags and parts take less room than whole hashes
// while the entries are filled; an entry names its key by position, so the
// check holds 14 bytes a key at most beside the key set.  Fewer than 2^31
// keys make at most 2^15 parts.
void partition(check &c)
{
    c.bits = 0;
    while ((c.count >> c.bits) > 65536)
        c.bits++;
    c.parts = size_t{1} << c.bits;
    uint32_t *tag = c.tag = static_cast<uint32_t *>(xmalloc(c.count * sizeof(uint32_t)));
    uint16_t *part = c.part = static_cast<uint16_t *>(xmalloc(c.count * sizeof(uint16_t)));
    c.start = static_cast<size_t *>(xcalloc(c.parts + 1, sizeof(size_t)));
    uint64_t hv = 0;
    for (size_t i = 0; i < c.count; i++) {
        hv = hashof(c, i, hv);
        tag[i] = static_cast<uint32_t>(hv >> 32);
        part[i] = partof(c, hv);
        c.start[part[i] + 1] += !dropped(tag, i);
    }
    for (size_t p = 0; p < c.parts; p++)
        c.start[p + 1] += c.start[p];
    c.entry = static_cast<uint64_t *>(xmalloc(c.start[c.parts] * sizeof(uint64_t)));
    size_t *fill = c.fill = static_cast<size_t *>(xmalloc(c.parts * sizeof(size_t)));
    std::memcpy(fill, c.start, c.parts * sizeof(size_t));
    for (size_t i = 0; i < c.count; i++) {
        if (!dropped(tag, i))
            c.entry[fill[part[i]]++] = static_cast<uint64_t>(tag[i] & ~1u) << 32 | (tag[i] & 1) << 31 | i;
    }
}

// For an entry that will likely be compared, as its home slot holds a class
// of its tag: true, with the two keys' positions, the entry's and the
// class's first.
bool meets(const slots &t, uint64_t entry, size_t &i, size_t &first)
{
    uint64_t sl = t.slot[home(t, entry >> 32)];
    if (sl == 0 || sl >> 32 != entry >> 32 || (entry & samekey))
        return false;
    i = entry & (samekey - 1);
    first = (sl & (hassecond - 1)) - 1;
    return true;
}

// Part by part, the classes in a table of their own, which starts at the
// size the part's keys would need if all differed (a part holds some
// 65,536 keys, unless many are equal) and grows from there only with the
// classes.
void findpairs(check &c)
{
    unsigned char *const *key = c.ks->first;
    // Keys compared so far, against entries seen: while few entries need
    // their key, their keys are not fetched ahead.
    size_t seen = 0;
    tuning.scanned = 0;
    for (size_t p = 0; p < c.parts; p++) {
        clearslots(c.t, c.start[p + 1] - c.start[p]);
        bool ahead = 8 * c.compared > seen;
        for (size_t e = c.start[p], end = c.start[p + 1]; e < end; e++) {
            // The slots lie at random, and so do the keys of a part: fetch
            // them ahead, a slot first, then the address and the text of a
            // key that its slot says will be compared.
            if (e + 24 < end)
                __builtin_prefetch(&c.t.slot[home(c.t, c.entry[e + 24] >> 32)]);
            size_t i, first;
            if (ahead && e + 12 < end && meets(c.t, c.entry[e + 12], i, first)) {
                __builtin_prefetch(&key[i]);
                __builtin_prefetch(&key[first]);
            }
            if (ahead && e + 4 < end && meets(c.t, c.entry[e + 4], i, first)) {
                __builtin_prefetch(key[i]);
                __builtin_prefetch(key[first]);
            }
            classify(c, c.entry[e] >> 32, static_cast<int32_t>(c.entry[e] & (samekey - 1)),
                     c.entry[e] & samekey);
            tuning.scanned++;
            if (done(c))
                return;
        }
        seen += c.start[p + 1] - c.start[p];
    }
}

// The pair of the class whose groups sort first.
clash firstpair(check &c)
{
    if (c.dup.n == 0)
        return {false, 0, 0};
    size_t best = 0;
    unsigned char *const *key = c.ks->first;
    keysplit low = keysplitof(key[c.dup.pos[0]], c.groups, c.bufa);
    for (size_t k = 1; k < c.dup.n; k++) {
        // The first keys lie at random: fetched ahead, their addresses
        // first.
        if (k + 16 < c.dup.n)
            __builtin_prefetch(&key[c.dup.pos[2 * (k + 16)]]);
        if (k + 8 < c.dup.n)
            __builtin_prefetch(key[c.dup.pos[2 * (k + 8)]]);
        unsigned char *spare = low.group == c.bufa ? c.bufb : c.bufa;
        if (cmpdealing(low, key[c.dup.pos[2 * k]], c.groups, spare) < 0) {
            low = keysplitof(key[c.dup.pos[2 * k]], c.groups, spare);
            best = k;
        }
    }
    return {true, c.dup.pos[2 * best] + 1, c.dup.pos[2 * best + 1] + 1};
}

// Released here so that the check can run again in one process.
void finish(check &c)
{
    release(c.dup.pos);
    release(c.t.slot);
    release(c.spare.slot);
    release(c.bufa);
    release(c.tally);
    release(c.differs);
    release(c.entry);
    release(c.start);
    release(c.h.table);
    release(c.tag);
    release(c.part);
    release(c.fill);
    c = check{};
}

}  // namespace

// Keys with equal groups form a class.  Ordered by groups, then by input
// position, all keys lie in classes side by side: the first two adjacent
// equal keys are the first two keys of the class with two keys or more
// whose groups sort first.  So: find the classes, then compare only those.
// While the classes are few, one table finds them all in input order;
// otherwise keys go to parts by the top bits of their hash, and each part
// finds its classes in a table small enough to stay in the cache; equal
// keys always share a part.
namespace {

clash runcheck(check &c, const keyset *ks, int32_t maxlen)
{
    c.ks = ks;
    c.count = keycount(ks);
    // Groups at or past the longest key's length are empty for every key:
    // any maxlen from there on gives the same outcome.
    size_t widest = ks->longest > 0 ? static_cast<size_t>(ks->longest) : 1;
    c.groups = static_cast<size_t>(maxlen) < widest ? static_cast<size_t>(maxlen) : widest;
    clash k;
    try {
        c.bufa = static_cast<unsigned char *>(xmalloc(4 * linemax));
        c.bufb = c.bufa + 2 * linemax;
        c.tally = static_cast<int *>(xcalloc(256, sizeof(int)));
        c.differs = static_cast<unsigned char *>(xcalloc(c.groups, 1));
        c.h = newhash(c.groups);
        if (!inorder(c)) {
            partition(c);
            findpairs(c);
        }
        k = firstpair(c);
    } catch (...) {
        // A failed check that throws: nothing left held.
        finish(c);
        throw;
    }
    finish(c);
    return k;
}

}  // namespace

clash findclash(const keyset *ks, int32_t maxlen)
{
    check c{};
    return runcheck(c, ks, maxlen);
}

clash anyclash(const keyset *ks, int32_t maxlen)
{
    check c{};
    c.early = true;
    return runcheck(c, ks, maxlen);
}

// ---- command line -------------------------------------------------------------

// The keys live until the process exits; a global of external linkage keeps
// them reachable to the end.
keyset *runkeys;

namespace {

[[noreturn]] void printusage()
{
    static const char usage[] = "usage: keyclash -m maxlen\n";
    ssize_t ignored = write(2, usage, sizeof usage - 1);
    (void)ignored;
    if (fatalhook)
        fatalhook();
    std::exit(2);
}

int32_t parseargs(int argc, char **argv)
{
    // glibc reorders arguments unless told not to by a leading '+'.
#ifdef __GLIBC__
    const char *opts = "+m:";
#else
    const char *opts = "m:";
#endif
    int c;
    int32_t m = 0;
    while ((c = getopt(argc, argv, opts)) != -1) {
        switch (c) {
        case 'm':
            m = readm(optarg);
            break;
        default:
            printusage();
        }
    }
    if (m <= 0 || optind < argc)
        printusage();
    return m;
}

}  // namespace

int32_t readm(const char *s)
{
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
        s++;
    bool neg = *s == '-';
    if (*s == '-' || *s == '+')
        s++;
    long long v = 0;
    for (; *s >= '0' && *s <= '9'; s++)
        if (v <= static_cast<long long>(INT_MAX) + 1)
            v = v * 10 + (*s - '0');
    if (neg)
        v = -v;
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int32_t>(v);
}

int keyclashmain(int argc, char **argv)
{
    progname = "keyclash";
    int32_t m = parseargs(argc, argv);
    runkeys = readkeys(stdin);
    clash c = findclash(runkeys, m);
    if (c.found) {
        std::fprintf(stderr, "keyclash: %d %d conflict\n", c.first, c.second);
        return 1;
    }
    return 0;
}
