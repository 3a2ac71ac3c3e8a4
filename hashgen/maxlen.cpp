// The candidates are the keys in the classes of two or more that share a
// hash of their bytes as a multiset, the check at maxlen 1 by hash alone: a
// class holds every key that is a rearrangement of another, and now and
// then a key that only shares the hash, which no comparison below mistakes
// for a conflict.  A conflict at any maxlen lies within one such class, between
// keys of one length.
//
// The search for the smallest free maxlen tries each maxlen from 1 up and
// stops at the first conflict it meets, so that its cost is that of the
// pairs and classes it must look at, not of all candidates at every
// maxlen.  A small class is taken pair by pair: a pair conflicts at maxlen
// only when the first byte at which its keys differ has a twin in the
// other key at a position a multiple of maxlen away, so each pair names
// the few maxlen values at which it can conflict, and is compared at those
// alone.  The large classes are checked together at each maxlen, and the
// last pairs found there are compared first.

#include "maxlen.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "bigalloc.h"
#include "team.h"
#include "words.h"

namespace {

// A key's bytes as a multiset: the sum of a word for each byte, mixed.
// Keys that hold the same bytes hash alike; others seldom do.
struct bytewords {
    uint64_t w[256];
};

bytewords newwords()
{
    bytewords b;
    for (uint64_t i = 0; i < 256; i++)
        b.w[i] = mix(0x13198a2e03707344u + i);
    return b;
}

// The low r bytes of word v of a key into its sum: all eight, less the
// zero bytes past r, so that no branch waits on r.
uint64_t multiword(const bytewords &b, uint64_t v, size_t r)
{
    uint64_t sum = 0, odd = 0;
    for (int k = 0; k < 8; k += 2) {
        sum += b.w[v >> (8 * k) & 0xff];
        odd += b.w[v >> (8 * k + 8) & 0xff];
    }
    return sum + odd - (8 - r) * b.w[0];
}

uint64_t multiset(const bytewords &b, const unsigned char *key, size_t len)
{
    uint64_t sum = 0;
    eachword(key, len, [&](uint64_t v, size_t r) { sum += multiword(b, v, r); });
    return mix(sum);
}

// The keys go to parts by the top bits of their hash, and a part's entries
// sort by the next bits and then by position: the keys of a class lie side
// by side, in input order.  A key's hash is the top 32 bits of its
// multiset's; an entry is the hash's bits below the part over the key's
// position.
constexpr int partbits = 8;
constexpr size_t parts = size_t{1} << partbits;
constexpr int hashbits = 32 - partbits;
constexpr int posbits = 30;
constexpr uint64_t posmask = (uint64_t{1} << posbits) - 1;

size_t partofhash(uint32_t hv)
{
    return static_cast<size_t>(hv >> hashbits);
}

uint64_t entryof(uint32_t hv, size_t i)
{
    return static_cast<uint64_t>(static_cast<uint32_t>(hv << partbits)) << (posbits - partbits) | i;
}

// What the members share: the hash of each key, its room the sorts'
// scratch once dealt; the entries part by part; each member's count of
// entries for each part, then where its entries of a part go; and, for
// each part, the candidates it holds, then where they go.
struct classing {
    const keyset *ks;
    size_t count;
    alongside *also;
    bool check;
    bytewords words;
    unsigned char *room = nullptr;  // the two below; released with the record
    uint32_t *entry = nullptr;
    uint64_t *inparts = nullptr;
    std::vector<size_t> at;          // member by member, part by part
    std::vector<size_t> held;        // candidates a part, then where they start
    std::vector<size_t> counts;      // a radix sort's, member by member
    std::atomic<bool> repeat = false, faulty = false;
    std::vector<uint64_t> order;     // the class's first key over the member
    ~classing()
    {
        release(room);
    }
};

// A member's count of its keys by part; and a key equal to the one before
// it, which makes the list a repeat.  The one member of a team of one
// does what also asks with each key too.
void hashall(classing &k, const team &t, int i)
{
    share s = shareof(t, i, 0, k.count);
    size_t *at = k.at.data() + static_cast<size_t>(i) * parts;
    const keyset *ks = k.ks;
    const unsigned char *before = s.lo > 0 ? ks->first[s.lo - 1] : nullptr;
    size_t beforelen = s.lo > 0 ? keylen(ks, s.lo - 1) : 0;
    alongside *also = k.also;
    for (size_t j = s.lo; j < s.hi; j++) {
        const unsigned char *key = ks->first[j];
        size_t len = keylen(ks, j);
        uint64_t sum = 0;
        bool faulty = false;
        if (also) {
            // One walk of the words for all: the seed's chain waits on
            // each word, and the rest fills the wait.
            uint64_t y = also->seed.y;
            if (also->drawseed)
                y = seedadd(y, len);
            eachword(key, len, [&](uint64_t v, size_t r) {
                faulty |= k.check && nulornewlineword(v, r);
                sum += multiword(k.words, v, r);
                if (also->drawseed)
                    y = seedadd(y, v);
                seeword(also->seen, v, r);
            });
            sum = mix(sum);
            also->seed.y = y;
            seelength(also->seen, len);
        } else {
            faulty = k.check && nulornewline(key, len);
            sum = multiset(k.words, key, len);
        }
        // A repeat or a faulty key ends the work of every member: the list
        // is refused.
        if (faulty) {
            k.faulty = true;
            return;
        }
        if ((j > 0 && len == beforelen && (len == 0 || std::memcmp(key, before, len) == 0)) ||
            (j % 4096 == 0 && (k.repeat.load(std::memory_order_relaxed) || k.faulty.load(std::memory_order_relaxed)))) {
            k.repeat = true;
            return;
        }
        before = key;
        beforelen = len;
        k.entry[j] = static_cast<uint32_t>(sum >> 32);
        at[partofhash(k.entry[j])]++;
    }
}

// Member by member, part by part: where each member's entries of each part
// start, so that a part keeps the input order.
void placeparts(classing &k, int members)
{
    size_t sum = 0;
    for (size_t p = 0; p < parts; p++)
        for (size_t i = 0; i < static_cast<size_t>(members); i++) {
            size_t n = k.at[i * parts + p];
            k.at[i * parts + p] = sum;
            sum += n;
        }
}

void dealparts(classing &k, const team &t, int i)
{
    share s = shareof(t, i, 0, k.count);
    size_t *at = k.at.data() + static_cast<size_t>(i) * parts;
    for (size_t j = s.lo; j < s.hi; j++)
        k.inparts[at[partofhash(k.entry[j])]++] = entryof(k.entry[j], j);
}

constexpr ptrdiff_t smallpart = 1024;

// Sorts each of the member's parts, and counts the keys of its classes of
// two or more but their first.  A part is dealt in input order, so a
// stable sort by the hash bits over the position sorts it whole.  The
// hashes of the member's keys, dealt, are the radix sort's scratch, half
// as many entries as the member's parts hold: a part too large for it (a
// list of few classes, or a team of more than half as many members as
// parts) sorts whole, as a small one does.
void sortparts(classing &k, size_t *start, const team &t, int i)
{
    share s = shareof(t, i, 0, parts);
    // From an entry's boundary within the hashes, which hold entries from
    // here on.
    size_t from = start[s.lo] + start[s.lo] % 2, to = std::max(from, start[s.hi]);
    auto *spare = reinterpret_cast<uint64_t *>(k.entry + from);
    size_t room = (to - from) / 2;
    for (size_t q = 0; q < room; q++)
        ::new (static_cast<void *>(spare + q)) uint64_t;
    for (size_t p = s.lo; p < s.hi; p++) {
        uint64_t *first = k.inparts + start[p], *last = k.inparts + start[p + 1];
        auto size = static_cast<size_t>(last - first);
        // A small part sorts faster whole than through the radix counts.
        if (last - first < smallpart || size > room)
            std::sort(first, last);
        else
            radixsort(first, size, spare, k.counts.data() + static_cast<size_t>(i) * countsize, posbits, hashbits);
        size_t n = 0;
        for (uint64_t *e = first; e < last; e++)
            n += e > first && (*e ^ e[-1]) >> posbits == 0;
        k.held[p] = n;
    }
}

// The class's first key over each later one, part by part.
void listmembers(classing &k, const size_t *start, const team &t, int i)
{
    share s = shareof(t, i, 0, parts);
    for (size_t p = s.lo; p < s.hi; p++) {
        uint64_t *first = k.inparts + start[p], *last = k.inparts + start[p + 1];
        uint64_t *out = k.order.data() + k.held[p], lead = 0;
        for (uint64_t *e = first; e < last; e++) {
            if (e == first || (*e ^ e[-1]) >> posbits != 0)
                lead = *e & posmask;
            else
                *out++ = lead << 32 | (*e & posmask);
        }
    }
}

// A caller's keys need not end in a NUL: the candidates, which the checks
// read up to theirs, are copied, each NUL-ended.
void endcandidates(candidates &c, size_t total)
{
    size_t bytes = 0;
    for (size_t j = 0; j < total; j++)
        bytes += static_cast<size_t>(c.len[j]) + 1;
    c.text = static_cast<unsigned char *>(xmalloc(bytes > 0 ? bytes : 1));
    unsigned char *to = c.text;
    for (size_t j = 0; j < total; j++) {
        auto len = static_cast<size_t>(c.len[j]);
        if (len > 0)
            std::memcpy(to, c.set.first[j], len);
        to[len] = 0;
        c.set.first[j] = to;
        to += len + 1;
    }
}

// The candidates of ks into c.
void classesof(const keyset *ks, int jobs, const asked &ask, candidates &c)
{
    classing k;
    k.ks = ks;
    k.also = jobs == 1 ? ask.also : nullptr;
    k.check = ask.check;
    k.count = keycount(ks);
    k.words = newwords();
    // The hashes rounded up to whole entries, for the sorts' scratch, then
    // the entries, in one room.
    size_t hashbytes = (k.count + 1) / 2 * sizeof(uint64_t);
    k.room = static_cast<unsigned char *>(bigalloc(std::max(hashbytes + k.count * sizeof(uint64_t), roomakey * k.count)));
    k.entry = reinterpret_cast<uint32_t *>(k.room);
    k.inparts = reinterpret_cast<uint64_t *>(k.room + hashbytes);
    k.at.assign(static_cast<size_t>(jobs) * parts, 0);
    k.held.assign(parts + 1, 0);
    // Only a part of smallpart keys or more takes the radix sort.
    if (k.count >= static_cast<size_t>(smallpart))
        k.counts.assign(static_cast<size_t>(jobs) * countsize, 0);
    std::vector<size_t> start(parts + 1);
    runteam(jobs, [&](const team &t, int i) {
        hashall(k, t, i);
        together(t);
        if (i == 0) {
            // The counts of members that the system did not give stay 0.
            placeparts(k, t.size);
            for (size_t p = 0; p < parts; p++)
                start[p] = k.at[p];
            start[parts] = k.count;
        }
        together(t);
        if (k.repeat || k.faulty)
            return;
        dealparts(k, t, i);
        together(t);
        sortparts(k, start.data(), t, i);
    });
    // The list of members is made between the teams: no member allocates.
    bool stopped = k.repeat || k.faulty;
    if (!stopped) {
        size_t sum = 0;
        for (size_t p = 0; p <= parts; p++) {
            size_t n = k.held[p];
            k.held[p] = sum;
            sum += n;
        }
        k.order.resize(sum);
        runteam(jobs, [&](const team &t, int i) { listmembers(k, start.data(), t, i); });
    }
    // Handed on when the candidates are few, so that it does not lie
    // beside many of them.
    if (ask.room && !stopped && k.order.size() <= k.count / 4)
        *ask.room = k.room;
    else
        release(k.room);
    k.room = nullptr;
    k.entry = nullptr;
    k.inparts = nullptr;
    if (stopped) {
        c.faulty = k.faulty;
        c.repeat = !c.faulty;
        return;
    }
    // Class by class in the order of their first keys, a class's keys in
    // input order: the lines in one pass, then the keys and their lengths,
    // which lie at random, by the team.
    std::vector<uint64_t> &order = k.order;
    if (order.size() < static_cast<size_t>(smallpart)) {
        std::sort(order.begin(), order.end());
    } else {
        std::vector<uint64_t> spare(order.size());
        radixsort(order.data(), order.size(), spare.data(), k.counts.data(), 32, 32);
    }
    size_t total = order.size();
    for (size_t i = 0; i < order.size(); i++)
        if (i == 0 || order[i] >> 32 != order[i - 1] >> 32)
            c.classes++;
    total += c.classes;
    c.set.first = static_cast<unsigned char **>(xmalloc(total * sizeof(unsigned char *)));
    c.set.last = c.set.limit = c.set.first + total;
    c.line = static_cast<int32_t *>(xmalloc(total * sizeof(int32_t)));
    c.len = static_cast<int32_t *>(xmalloc(total * sizeof(int32_t)));
    c.start = static_cast<size_t *>(xmalloc((c.classes + 1) * sizeof(size_t)));
    size_t at = 0, cls = 0;
    for (size_t i = 0; i < order.size(); i++) {
        if (i == 0 || order[i] >> 32 != order[i - 1] >> 32) {
            c.start[cls++] = at;
            c.line[at++] = static_cast<int32_t>((order[i] >> 32) + 1);
        }
        c.line[at++] = static_cast<int32_t>((order[i] & 0xffffffffu) + 1);
    }
    c.start[cls] = at;
    std::vector<int32_t> longest(static_cast<size_t>(jobs), 0);
    runteam(jobs, [&](const team &t, int i) {
        share s = shareof(t, i, 0, total);
        for (size_t j = s.lo; j < s.hi; j++) {
            auto line = static_cast<size_t>(c.line[j] - 1);
            c.set.first[j] = ks->first[line];
            c.len[j] = static_cast<int32_t>(keylen(ks, line));
            longest[static_cast<size_t>(i)] = std::max(longest[static_cast<size_t>(i)], c.len[j]);
        }
    });
    c.set.longest = *std::max_element(longest.begin(), longest.end());
    if (ks->lens)
        endcandidates(c, total);
}

}  // namespace

// Up to 12 bits a pass, from the lowest.
void radixsort(uint64_t *v, size_t n, uint64_t *spare, size_t *at, int shift, int bits)
{
    int passes = (bits + 11) / 12, width = (bits + passes - 1) / passes;
    uint64_t *from = v, *to = spare;
    for (int low = shift; low < shift + bits; low += width) {
        uint64_t mask = (uint64_t{1} << std::min(width, shift + bits - low)) - 1;
        std::fill(at, at + mask + 2, 0);
        for (size_t j = 0; j < n; j++)
            at[(from[j] >> low & mask) + 1]++;
        for (size_t k = 1; k <= mask + 1; k++)
            at[k] += at[k - 1];
        for (size_t j = 0; j < n; j++)
            to[at[from[j] >> low & mask]++] = from[j];
        std::swap(from, to);
    }
    if (from != v)
        std::copy(from, from + n, v);
}

// The candidates made in c, so that a failed allocation part way finds
// what is made to let go.
candidates anagrams(const keyset *ks, int jobs, const asked &ask)
{
    candidates c{};
    try {
        classesof(ks, jobs, ask, c);
    } catch (...) {
        freecandidates(c);
        throw;
    }
    return c;
}

void freecandidates(candidates &c)
{
    release(c.set.first);
    release(c.line);
    release(c.len);
    release(c.start);
    release(c.text);
    c = candidates{};
}

// Every conflict at maxlen lies between two candidates, and findclash on
// the candidates reports the pair it would report on the whole list: the
// classes of keys with equal groups are whole among them, in input order.
// Without candidates, for a repeated key, the whole list is checked.
clash conflictat(const keyset *ks, const candidates &c, int32_t maxlen)
{
    clash k{};
    if (c.repeat && ks->lens) {
        // The check reads each key up to its NUL: a caller's keys, copied.
        size_t count = keycount(ks), bytes = 0;
        for (size_t i = 0; i < count; i++)
            bytes += ks->lens[i] + 1;
        std::vector<unsigned char> text(bytes);
        std::vector<unsigned char *> at(count);
        for (size_t i = 0, to = 0; i < count; i++) {
            at[i] = text.data() + to;
            if (ks->lens[i] > 0)
                std::memcpy(at[i], ks->first[i], ks->lens[i]);
            to += ks->lens[i] + 1;
        }
        keyset ended = {at.data(), at.data() + count, at.data() + count, ks->longest, nullptr};
        k = findclash(&ended, maxlen);
    } else if (c.repeat) {
        k = findclash(ks, maxlen);
    }
    if (!c.repeat && keycount(&c.set) >= 2)
        k = findclash(&c.set, maxlen);
    if (!k.found)
        return {false, 0, 0};
    if (c.repeat)
        return {true, k.first, k.second};
    return {true, c.line[k.first - 1], c.line[k.second - 1]};
}

namespace {

// Classes of at most this many keys are taken pair by pair.
constexpr size_t smallclass = 8;

// The large classes' pairs found last, compared first.
constexpr size_t remembered = 8;

// Two keys to compare.
struct pair {
    const unsigned char *a, *b;
    int32_t len;
};

struct search {
    const candidates *c;
    // The pairs of the small classes, as candidates; the positions where
    // their keys differ, those of pair k from diff[k] to diff[k + 1]; and
    // the distances from the first of them to those where the second key
    // holds the first one's byte there, from dist[k] to dist[k + 1].
    std::vector<uint32_t> a, b, diff, dist;
    std::vector<uint16_t> diffs, dists;
    // The pairs that can conflict at each maxlen: those of maxlen m from
    // at[from[m]] to at[from[m + 1]].
    std::vector<uint32_t> at, from;
    std::vector<unsigned char *> large;  // keys of the large classes, the longest first
    std::vector<int32_t> largelen;
    std::vector<pair> found;             // in the large classes, the last first
    // Large classes of one length whose keys differ little from the first:
    // keys of group g from near[g] to near[g + 1], the first the reference;
    // the positions where key i differs from it, from off[i] to off[i + 1].
    std::vector<unsigned char *> nearkeys;
    std::vector<uint32_t> near, off;
    std::vector<int32_t> nearlen;
    std::vector<uint16_t> nearpos;
    std::vector<uint64_t> slot;
    // The weight of a byte in a group: the product of a random odd word of
    // the group and one of the byte, so that keys with equal groups add up
    // alike.
    uint64_t rowword[linemax], byteword[256];
    unsigned char *bufa, *bufb;
    int32_t count[256];                  // zeros between tests
    uint32_t seen[linemax], test;        // the groups a pair's test has taken
    bool repeat;                         // two keys are equal
};

// A pair found in the large classes, to be compared first from now on.
void remember(search &s, const pair &p)
{
    if (s.found.size() == remembered)
        s.found.pop_back();
    s.found.insert(s.found.begin(), p);
}

bool conflicts(search &s, const pair &p, int32_t maxlen)
{
    keysplit x = keysplitof(p.a, static_cast<size_t>(maxlen), s.bufa);
    keysplit y = keysplitof(p.b, static_cast<size_t>(maxlen), s.bufb);
    return cmpsplit(x, y) == 0;
}

// Whether keys a and b of len bytes hold the same bytes in the group of
// position first at maxlen, stepping maxlen at a time: most pairs that do
// not conflict fail there, in len / maxlen steps.
bool groupagrees(search &s, const unsigned char *a, const unsigned char *b, size_t len, size_t first,
                 int32_t maxlen)
{
    auto step = static_cast<size_t>(maxlen);
    bool same = true;
    for (int pass = 0; pass < 2; pass++)
        for (size_t at = first % step; at < len; at += step)
            if (a[at] != b[at]) {
                // Counted up, then checked and cleared.
                s.count[a[at]] += pass ? 0 : 1;
                s.count[b[at]] -= pass ? 0 : 1;
                same = same && (!pass || (s.count[a[at]] == 0 && s.count[b[at]] == 0));
                if (pass)
                    s.count[a[at]] = s.count[b[at]] = 0;
            }
    return same;
}

// conflicts, for a pair of large classes: the group of the first position
// where the keys differ first.
bool likelyconflicts(search &s, const pair &p, int32_t maxlen)
{
    size_t first = 0;
    while (p.a[first] == p.b[first])
        first++;
    return groupagrees(s, p.a, p.b, static_cast<size_t>(p.len), first, maxlen) && conflicts(s, p, maxlen);
}

// The same for pair k of a small class, from the positions where its keys
// differ: each group that holds one must agree, and the groups are taken
// in the order of those positions, so that a pair that does not conflict
// mostly fails at its first.
bool pairconflicts(search &s, uint32_t k, int32_t maxlen)
{
    const unsigned char *a = s.c->set.first[s.a[k]], *b = s.c->set.first[s.b[k]];
    auto len = static_cast<size_t>(s.c->len[s.a[k]]), groups = static_cast<size_t>(maxlen);
    s.test++;
    for (uint32_t i = s.diff[k]; i < s.diff[k + 1]; i++) {
        size_t group = s.diffs[i] % groups;
        if (s.seen[group] == s.test)
            continue;
        s.seen[group] = s.test;
        if (!groupagrees(s, a, b, len, group, maxlen))
            return false;
    }
    return true;
}

// Items by bucket below linemax, counted and then placed: each(put) calls
// put(bucket, item) for every item, in the same order both times; those of
// bucket b end at at[from[b]] to at[from[b + 1] - 1].
template <typename T, typename visit>
void bybucket(std::vector<uint32_t> &from, std::vector<T> &at, visit each)
{
    from.assign(linemax + 1, 0);
    each([&](size_t b, T) { from[b + 1]++; });
    for (size_t b = 1; b <= linemax; b++)
        from[b] += from[b - 1];
    at.resize(from[linemax]);
    std::vector<uint32_t> fill(from.begin(), from.end() - 1);
    each([&](size_t b, T item) { at[fill[b]++] = item; });
}

// The divisors of each distance below linemax, in one array (the 4,095
// lists of their own took more time than many a run).
struct divisortable {
    std::vector<uint32_t> from;
    std::vector<uint16_t> at;
};

divisortable divisors()
{
    divisortable d;
    bybucket(d.from, d.at, [](auto put) {
        for (size_t t = 1; t < linemax; t++)
            for (size_t k = t; k < linemax; k += t)
                put(k, static_cast<uint16_t>(t));
    });
    return d;
}

// Candidates x and y, of one length, as a pair, read once.  Equal keys
// are a repeat, and no pair.
void addpair(search &s, uint32_t x, uint32_t y)
{
    const unsigned char *a = s.c->set.first[x], *b = s.c->set.first[y];
    size_t before = s.diffs.size();
    for (size_t q = 0, len = static_cast<size_t>(s.c->len[x]); q < len; q++)
        if (a[q] != b[q])
            s.diffs.push_back(static_cast<uint16_t>(q));
    if (s.diffs.size() == before) {
        s.repeat = true;
        return;
    }
    uint16_t first = s.diffs[before];
    for (size_t i = before + 1; i < s.diffs.size(); i++)
        if (b[s.diffs[i]] == a[first])
            s.dists.push_back(static_cast<uint16_t>(s.diffs[i] - first));
    s.a.push_back(x);
    s.b.push_back(y);
    s.diff.push_back(static_cast<uint32_t>(s.diffs.size()));
    s.dist.push_back(static_cast<uint32_t>(s.dists.size()));
}

// The maxlen values at which pair k can conflict, each once: the divisors
// of its distances.
template <typename use>
void eachmaxlen(const search &s, uint32_t k, const divisortable &div, std::vector<uint32_t> &stamp, use f)
{
    for (uint32_t i = s.dist[k]; i < s.dist[k + 1]; i++)
        for (uint32_t j = div.from[s.dists[i]]; j < div.from[s.dists[i] + 1]; j++)
            if (uint16_t m = div.at[j]; stamp[m] != k + 1) {
                stamp[m] = k + 1;
                f(m);
            }
}

// A large class, by length: a run of keys that differ in few positions
// from its first key (an eighth of their bytes in all) is taken by those
// positions; the others go to the check.
void addlarge(search &s, const candidates &c, uint32_t first, uint32_t size)
{
    std::vector<uint32_t> by(size);
    for (uint32_t i = 0; i < size; i++)
        by[i] = first + i;
    // Rearrangements have one length; only keys that share a hash alone
    // have another.
    if (!std::all_of(by.begin(), by.end(), [&](uint32_t x) { return c.len[x] == c.len[first]; }))
        std::stable_sort(by.begin(), by.end(), [&](uint32_t x, uint32_t y) { return c.len[x] < c.len[y]; });
    for (size_t from = 0, to; from < by.size(); from = to) {
        auto len = static_cast<size_t>(c.len[by[from]]);
        for (to = from; to < by.size() && static_cast<size_t>(c.len[by[to]]) == len; to++)
            ;
        const unsigned char *ref = c.set.first[by[from]];
        size_t mark = s.nearpos.size(), marks = s.off.size();
        bool fits = to - from >= 2;
        s.near.push_back(static_cast<uint32_t>(s.nearkeys.size()));
        for (size_t i = from; i < to && fits; i++) {
            unsigned char *key = c.set.first[by[i]];
            s.off.push_back(static_cast<uint32_t>(s.nearpos.size()));
            s.nearkeys.push_back(key);
            for (size_t q = 0; q < len; q++)
                if (key[q] != ref[q])
                    s.nearpos.push_back(static_cast<uint16_t>(q));
            fits = (s.nearpos.size() - mark) * 8 <= (i - from + 1) * len;
        }
        if (fits) {
            s.nearlen.push_back(static_cast<int32_t>(len));
            continue;
        }
        s.near.pop_back();
        s.nearkeys.resize(s.nearkeys.size() - (s.off.size() - marks));
        s.off.resize(marks);
        s.nearpos.resize(mark);
        for (size_t i = from; i < to; i++) {
            s.large.push_back(c.set.first[by[i]]);
            s.largelen.push_back(c.len[by[i]]);
        }
    }
}

void prepare(search &s, const candidates &c)
{
    s.c = &c;
    s.diff.push_back(0);
    s.dist.push_back(0);
    for (size_t k = 0; k < c.classes; k++) {
        // The keys of a class lie anywhere in the list: fetched ahead.
        if (k + 8 < c.classes)
            for (size_t i = c.start[k + 8]; i < c.start[k + 9] && i < c.start[k + 8] + smallclass; i++)
                __builtin_prefetch(c.set.first[i]);
        auto first = static_cast<uint32_t>(c.start[k]), size = static_cast<uint32_t>(c.start[k + 1] - c.start[k]);
        if (size <= smallclass) {
            for (uint32_t i = first; i < first + size; i++)
                for (uint32_t j = i + 1; j < first + size; j++)
                    if (c.len[i] == c.len[j])
                        addpair(s, i, j);
        } else {
            addlarge(s, c, first, size);
        }
    }
    s.near.push_back(static_cast<uint32_t>(s.nearkeys.size()));
    s.off.push_back(static_cast<uint32_t>(s.nearpos.size()));
    for (size_t i = 0; i < linemax; i++)
        s.rowword[i] = mix(0x2545f4914f6cdd1du + i) | 1;
    for (size_t i = 0; i < 256; i++)
        s.byteword[i] = mix(0x9e3779b97f4a7c15u * (i + 1)) | 1;
    // The pairs by maxlen: counted, then placed.
    auto pairs = static_cast<uint32_t>(s.a.size());
    divisortable div = pairs > 0 ? divisors() : divisortable{};
    std::vector<uint32_t> stamp(linemax);
    bybucket(s.from, s.at, [&](auto put) {
        std::fill(stamp.begin(), stamp.end(), 0);
        for (uint32_t k = 0; k < pairs; k++)
            eachmaxlen(s, k, div, stamp, [&](uint16_t m) { put(m, k); });
    });
    // The longest first, so that the keys longer than a maxlen lead.
    std::vector<size_t> from(linemax + 1);
    for (int32_t len : s.largelen)
        from[linemax - static_cast<size_t>(len)]++;
    size_t sum = 0;
    for (size_t &f : from)
        sum += std::exchange(f, sum);
    std::vector<unsigned char *> large(s.large.size());
    std::vector<int32_t> largelen(s.large.size());
    for (size_t i = 0; i < s.large.size(); i++) {
        size_t at = from[linemax - static_cast<size_t>(s.largelen[i])]++;
        large[at] = s.large[i];
        largelen[at] = s.largelen[i];
    }
    s.large.swap(large);
    s.largelen.swap(largelen);
}

// Whether a key of the large classes conflicts at maxlen: first the pairs
// found before, then all keys longer than maxlen.
bool largeconflict(search &s, int32_t maxlen)
{
    for (const pair &p : s.found)
        if (p.len > maxlen && likelyconflicts(s, p, maxlen))
            return true;
    size_t longer = 0;
    while (longer < s.large.size() && s.largelen[longer] > maxlen)
        longer++;
    if (longer < 2)
        return false;
    keyset ks = {s.large.data(), s.large.data() + longer, s.large.data() + longer, s.largelen[0], nullptr};
    clash k = anyclash(&ks, maxlen);
    if (!k.found)
        return false;
    remember(s, {s.large[k.first - 1], s.large[k.second - 1], s.largelen[k.first - 1]});
    return true;
}

// Whether two keys of the groups of near keys conflict at maxlen: each key
// is hashed by the positions where it differs from its group's first, and
// keys that hash alike are compared.
bool nearconflict(search &s, int32_t maxlen)
{
    auto groups = static_cast<uint32_t>(maxlen);
    for (size_t g = 0; g + 1 < s.near.size(); g++) {
        if (s.nearlen[g] <= maxlen)
            continue;
        size_t from = s.near[g], to = s.near[g + 1], size = 16;
        while (size < 2 * (to - from))
            size *= 2;
        s.slot.assign(2 * size, 0);
        const unsigned char *ref = s.nearkeys[from];
        for (size_t i = from; i < to; i++) {
            const unsigned char *key = s.nearkeys[i];
            uint64_t h = 0;
            for (uint32_t k = s.off[i]; k < s.off[i + 1]; k++) {
                uint16_t at = s.nearpos[k];
                h += s.rowword[at % groups] * (s.byteword[key[at]] - s.byteword[ref[at]]);
            }
            for (size_t at = mix(h) & (size - 1);; at = (at + 1) & (size - 1)) {
                if (s.slot[2 * at + 1] == 0) {
                    s.slot[2 * at] = h;
                    s.slot[2 * at + 1] = i + 1;
                    break;
                }
                pair p = {s.nearkeys[s.slot[2 * at + 1] - 1], key, s.nearlen[g]};
                if (s.slot[2 * at] == h && likelyconflicts(s, p, maxlen)) {
                    remember(s, p);
                    return true;
                }
            }
        }
    }
    return false;
}

// Whether two keys of the large classes are equal: they conflict at the
// longest one's length.  Most lists have none, and the check's parts find
// that soonest.
bool largerepeat(search &s)
{
    std::vector<unsigned char *> all(s.large);
    all.insert(all.end(), s.nearkeys.begin(), s.nearkeys.end());
    if (all.size() < 2)
        return false;
    int32_t longest = 1;
    for (const unsigned char *k : all)
        longest = std::max(longest, static_cast<int32_t>(std::strlen(reinterpret_cast<const char *>(k))));
    keyset ks = {all.data(), all.data() + all.size(), all.data() + all.size(), longest, nullptr};
    return findclash(&ks, longest).found;
}

}  // namespace

// At a maxlen past every key's length only equal keys conflict: a pair of
// a small class that nowhere differs, or a conflict among the large
// classes there.
int32_t firstfree(const candidates &c)
{
    int32_t last = std::max(c.set.longest, 1);
    // On the heap: its tables by position take some 50 KB, more than a
    // caller's thread may have of stack.
    auto held = std::make_unique<search>();
    search &s = *held;
    prepare(s, c);
    std::vector<unsigned char> buf(4 * linemax);
    s.bufa = buf.data();
    s.bufb = s.bufa + 2 * linemax;
    int32_t maxlen = 1;
    if (s.repeat || largerepeat(s))
        maxlen = last = 0;
    for (; maxlen < last; maxlen++) {
        bool clash = false;
        for (uint32_t e = s.from[static_cast<size_t>(maxlen)]; e < s.from[static_cast<size_t>(maxlen) + 1] && !clash; e++)
            clash = pairconflicts(s, s.at[e], maxlen);
        if (!clash && !largeconflict(s, maxlen) && !nearconflict(s, maxlen))
            break;
    }
    return maxlen;
}
