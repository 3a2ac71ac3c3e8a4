// The candidates are the keys in the classes of two or more that keyclash's
// check finds at maxlen 1 by the hash of the groups alone: a class holds
// every key that is a rearrangement of another, and now and then a key
// that only shares the hash, which no comparison below mistakes for a
// conflict.  A conflict at any maxlen lies within one such class, between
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
#include <cstring>
#include <utility>
#include <vector>

candidates anagrams(const keyset *ks)
{
    candidates c{};
    pairs member{};
    if (findclasses(ks, 1, false, member)) {
        release(member.pos);
        c.repeat = true;
        return c;
    }
    // Each member after its class's first, class by class in the order of
    // their first keys, a class's keys in input order.
    std::vector<uint64_t> order(member.n);
    for (size_t k = 0; k < member.n; k++)
        order[k] = static_cast<uint64_t>(member.pos[2 * k]) << 32 | static_cast<uint32_t>(member.pos[2 * k + 1]);
    release(member.pos);
    std::sort(order.begin(), order.end());
    size_t k = order.size();
    for (size_t i = 0; i < order.size(); i++)
        if (i == 0 || order[i] >> 32 != order[i - 1] >> 32)
            c.classes++;
    k += c.classes;
    c.set.first = static_cast<unsigned char **>(xmalloc(k * sizeof(unsigned char *)));
    c.set.last = c.set.limit = c.set.first + k;
    c.line = static_cast<int32_t *>(xmalloc(k * sizeof(int32_t)));
    c.start = static_cast<size_t *>(xmalloc((c.classes + 1) * sizeof(size_t)));
    size_t at = 0, cls = 0;
    auto put = [&](uint64_t i) {
        c.set.first[at] = ks->first[i];
        c.line[at++] = static_cast<int32_t>(i + 1);
    };
    for (size_t i = 0; i < order.size(); i++) {
        if (i == 0 || order[i] >> 32 != order[i - 1] >> 32) {
            c.start[cls++] = at;
            put(order[i] >> 32);
        }
        put(order[i] & 0xffffffffu);
    }
    c.start[cls] = at;
    for (size_t i = 0; i < k; i++) {
        auto len = static_cast<int32_t>(std::strlen(reinterpret_cast<const char *>(c.set.first[i])));
        c.set.longest = std::max(c.set.longest, len);
    }
    return c;
}

void freecandidates(candidates &c)
{
    release(c.set.first);
    release(c.line);
    release(c.start);
    c = candidates{};
}

// Every conflict at maxlen lies between two candidates, and findclash on
// the candidates reports the pair it would report on the whole list: the
// classes of keys with equal groups are whole among them, in input order.
// Without candidates, for a repeated key, the whole list is checked.
conflict conflictat(const keyset *ks, const candidates &c, int32_t maxlen)
{
    clash k{};
    if (c.repeat)
        k = findclash(ks, maxlen);
    else if (keycount(&c.set) >= 2)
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

struct pair {
    const unsigned char *a, *b;
    int32_t len;
    uint32_t diff, ndiff;  // the positions where a and b differ, in diffs
};

struct search {
    std::vector<pair> pairs;         // of the small classes
    std::vector<uint16_t> diffs;
    std::vector<uint64_t> at;        // maxlen << 32 | pair, by maxlen
    std::vector<unsigned char *> large;  // keys of the large classes, the longest first
    std::vector<int32_t> largelen;
    std::vector<pair> found;         // in the large classes, the last first
    unsigned char *bufa, *bufb;
    std::vector<uint32_t> groupa, groupb;
};

bool conflicts(search &s, const pair &p, int32_t maxlen)
{
    keysplit x = keysplitof(p.a, static_cast<size_t>(maxlen), s.bufa);
    keysplit y = keysplitof(p.b, static_cast<size_t>(maxlen), s.bufb);
    return cmpsplit(x, y) == 0;
}

// The same for a pair of a small class, from the positions where its keys
// differ alone: each group's bytes there, as (group, byte), must agree.
bool pairconflicts(search &s, const pair &p, int32_t maxlen)
{
    std::vector<uint32_t> &x = s.groupa, &y = s.groupb;
    x.clear();
    y.clear();
    for (uint32_t k = p.diff; k < p.diff + p.ndiff; k++) {
        uint32_t at = s.diffs[k], group = at % static_cast<uint32_t>(maxlen);
        x.push_back(group << 8 | p.a[at]);
        y.push_back(group << 8 | p.b[at]);
    }
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
    return x == y;
}

// The divisors of each distance below linemax.
std::vector<std::vector<uint16_t>> divisors()
{
    std::vector<std::vector<uint16_t>> d(linemax);
    for (size_t t = 1; t < linemax; t++)
        for (size_t k = t; k < linemax; k += t)
            d[k].push_back(static_cast<uint16_t>(t));
    return d;
}

// The maxlen values below the keys' length at which pair p can conflict:
// the divisors of the distances from the first byte where its keys differ
// to each position where the second key holds that byte and differs from
// the first.
void addpair(search &s, const pair &p, const std::vector<std::vector<uint16_t>> &div,
             std::vector<uint32_t> &stamp)
{
    auto id = static_cast<uint32_t>(s.pairs.size());
    auto len = static_cast<size_t>(p.len);
    pair with = p;
    with.diff = static_cast<uint32_t>(s.diffs.size());
    for (size_t q = 0; q < len; q++)
        if (p.a[q] != p.b[q])
            s.diffs.push_back(static_cast<uint16_t>(q));
    with.ndiff = static_cast<uint32_t>(s.diffs.size()) - with.diff;
    s.pairs.push_back(with);
    size_t first = s.diffs[with.diff];
    for (size_t q = first + 1; q < len; q++) {
        if (p.b[q] != p.a[first] || p.a[q] == p.b[q])
            continue;
        for (uint16_t m : div[q - first])
            if (stamp[m] != id + 1) {
                stamp[m] = id + 1;
                s.at.push_back(static_cast<uint64_t>(m) << 32 | id);
            }
    }
}

void prepare(search &s, const candidates &c)
{
    std::vector<std::vector<uint16_t>> div = divisors();
    std::vector<uint32_t> stamp(linemax);
    int32_t keylen[smallclass];
    for (size_t k = 0; k < c.classes; k++) {
        unsigned char *const *key = c.set.first + c.start[k];
        size_t size = c.start[k + 1] - c.start[k];
        if (size <= smallclass) {
            for (size_t i = 0; i < size; i++)
                keylen[i] = static_cast<int32_t>(std::strlen(reinterpret_cast<const char *>(key[i])));
            for (size_t i = 0; i < size; i++)
                for (size_t j = i + 1; j < size; j++)
                    if (keylen[i] == keylen[j])
                        addpair(s, {key[i], key[j], keylen[i], 0, 0}, div, stamp);
        } else {
            for (size_t i = 0; i < size; i++) {
                s.large.push_back(key[i]);
                s.largelen.push_back(static_cast<int32_t>(std::strlen(reinterpret_cast<const char *>(key[i]))));
            }
        }
    }
    std::sort(s.at.begin(), s.at.end());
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
        if (p.len > maxlen && conflicts(s, p, maxlen))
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
    if (s.found.size() == remembered)
        s.found.pop_back();
    s.found.insert(s.found.begin(), {s.large[k.first - 1], s.large[k.second - 1], s.largelen[k.first - 1], 0, 0});
    return true;
}

}  // namespace

int32_t firstfree(const candidates &c)
{
    int32_t last = std::max(c.set.longest, 1);
    search s;
    prepare(s, c);
    s.bufa = static_cast<unsigned char *>(xmalloc(4 * linemax));
    s.bufb = s.bufa + 2 * linemax;
    size_t e = 0;
    int32_t maxlen = 1;
    for (; maxlen < last; maxlen++) {
        bool clash = false;
        for (; e < s.at.size() && s.at[e] >> 32 <= static_cast<uint64_t>(maxlen); e++)
            if (!clash && s.at[e] >> 32 == static_cast<uint64_t>(maxlen))
                clash = pairconflicts(s, s.pairs[s.at[e] & 0xffffffffu], maxlen);
        if (!clash && !largeconflict(s, maxlen))
            break;
    }
    release(s.bufa);
    return maxlen;
}
