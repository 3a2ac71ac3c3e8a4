// keyclash -m maxlen: reads keys, one per line, and reports the first pair
// whose bytes at positions congruent modulo m form the same multiset for
// every residue.  A hash function that adds one table entry per byte, taken
// from row (position modulo m), gives such keys equal sums whatever its
// tables hold.

#include "keyclash.h"

#include <bit>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "misc.h"

namespace {

int32_t m;
// The keys live until the process exits.
keyset *keys;

[[noreturn]] void printusage()
{
    static const char usage[] = "usage: keyclash -m maxlen\n";
    ssize_t ignored = write(2, usage, sizeof usage - 1);
    (void)ignored;
    std::exit(2);
}

int cmpchar(unsigned char a, unsigned char b)
{
    return a - b;
}

// Sorts a group's bytes.  Few bytes go by insertion; more are counted, and
// the bytes present are found in a 256-bit set, so that a group costs a few
// operations a byte and no scan of all 256 values.
void sortgroup(unsigned char *p, size_t n)
{
    if (n <= 3) {
        for (size_t i = 1; i < n; i++) {
            unsigned char c = p[i];
            size_t j = i;
            for (; j > 0 && cmpchar(p[j - 1], c) > 0; j--)
                p[j] = p[j - 1];
            p[j] = c;
        }
        return;
    }
    static uint32_t count[256];
    uint64_t present[4] = {};
    for (size_t i = 0; i < n; i++) {
        count[p[i]]++;
        present[p[i] >> 6] |= uint64_t{1} << (p[i] & 63);
    }
    for (int w = 0; w < 4; w++)
        for (uint64_t bits = present[w]; bits; bits &= bits - 1) {
            int c = w * 64 + std::countr_zero(bits);
            std::memset(p, c, count[c]);
            p += count[c];
            count[c] = 0;
        }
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

// The dealt strings, in input order: in flat at off[pos], or, when every
// group holds at most one byte, the keys themselves.
struct splitset {
    unsigned char *const *keys;
    const unsigned char *flat;
    const size_t *off;
};

const unsigned char *groupof(const splitset &s, const keysplit &r)
{
    return s.flat ? s.flat + s.off[r.pos] : s.keys[r.pos];
}

// The sort key of a dealt string at byte depth: the next 7 bytes, high byte
// first and 0 past the end, then how many of them there are, 8 when more
// follow.  Keys compare as the strings do from depth on, a prefix first;
// equal keys with a count below 8 mean equal strings.
uint64_t headat(const unsigned char *g, uint32_t glen, uint32_t depth)
{
    uint32_t left = glen > depth ? glen - depth : 0;
    uint64_t h = 0;
    for (uint32_t i = 0; i < 7; i++)
        h = h << 8 | (i < left ? g[depth + i] : 0);
    return h << 8 | (left > 7 ? 8 : left);
}

struct span {
    size_t lo, hi;
    uint32_t depth;  // byte depth, or bit shift in sortheads
};

void push(span *&stack, size_t &top, size_t &cap, span s)
{
    if (top == cap) {
        cap *= 2;
        stack = static_cast<span *>(xrealloc(stack, cap * sizeof(span)));
    }
    stack[top++] = s;
}

// A stable most-significant-byte radix sort of a[0..n) by head; short spans
// go by insertion.
void sortheads(keysplit *a, size_t n, keysplit *tmp, span *&stack, size_t &cap)
{
    size_t top = 0;
    push(stack, top, cap, {0, n, 56});
    while (top > 0) {
        span s = stack[--top];
        keysplit *b = a + s.lo;
        size_t len = s.hi - s.lo;
        if (len <= 32) {
            for (size_t i = 1; i < len; i++) {
                keysplit x = b[i];
                size_t j = i;
                for (; j > 0 && b[j - 1].head > x.head; j--)
                    b[j] = b[j - 1];
                b[j] = x;
            }
            continue;
        }
        size_t start[257] = {};
        for (size_t i = 0; i < len; i++)
            start[(b[i].head >> s.depth & 0xff) + 1]++;
        bool one = false;
        for (int c = 0; c < 256 && !one; c++)
            one = start[c + 1] == len;
        if (!one) {
            for (int c = 0; c < 256; c++)
                start[c + 1] += start[c];
            size_t fill[256];
            std::memcpy(fill, start, sizeof fill);
            for (size_t i = 0; i < len; i++)
                tmp[fill[b[i].head >> s.depth & 0xff]++] = b[i];
            std::memcpy(b, tmp, len * sizeof(keysplit));
        }
        if (s.depth == 0)
            continue;
        if (one) {
            push(stack, top, cap, {s.lo, s.hi, s.depth - 8});
            continue;
        }
        for (int c = 0; c < 256; c++)
            if (start[c + 1] - start[c] > 1)
                push(stack, top, cap, {s.lo + start[c], s.lo + start[c + 1], s.depth - 8});
    }
}

// Orders the records by their dealt strings, equal strings in input order,
// seven bytes at a time: records whose heads tie with more bytes to come are
// sorted again on the next seven.  The work is bounded by the bytes of the
// dealt strings; no input shape makes it quadratic.
//
// Returns the index of the first of two adjacent equal records, or count
// when there are none.  Equal strings form a run of equal heads that is
// never sorted again, so the first such run is the first adjacent pair.
size_t sortsplits(const splitset &s, keysplit *rec, size_t count)
{
    size_t first = count;
    if (count < 2)
        return first;
    auto *tmp = static_cast<keysplit *>(xmalloc(count * sizeof(keysplit)));
    size_t cap = 64, top = 0, inner = 64;
    auto *stack = static_cast<span *>(xmalloc(cap * sizeof(span)));
    auto *heads = static_cast<span *>(xmalloc(inner * sizeof(span)));
    push(stack, top, cap, {0, count, 0});
    while (top > 0) {
        span sp = stack[--top];
        keysplit *a = rec + sp.lo;
        size_t n = sp.hi - sp.lo;
        if (sp.depth > 0)
            for (size_t i = 0; i < n; i++) {
                // The strings lie in input order, the records do not: ask
                // for them ahead.
                if (s.flat && i + 16 < n)
                    __builtin_prefetch(s.off + a[i + 16].pos);
                if (i + 8 < n)
                    __builtin_prefetch(groupof(s, a[i + 8]) + sp.depth);
                a[i].head = headat(groupof(s, a[i]), a[i].glen, sp.depth);
            }
        sortheads(a, n, tmp, heads, inner);
        for (size_t i = 0, j; i < n; i = j) {
            for (j = i + 1; j < n && a[j].head == a[i].head; j++)
                ;
            if (j - i < 2)
                continue;
            if ((a[i].head & 0xff) == 8)
                push(stack, top, cap, {sp.lo + i, sp.lo + j, sp.depth + 7});
            else if (sp.lo + i < first)
                first = sp.lo + i;
        }
    }
    release(heads);
    release(stack);
    release(tmp);
    return first;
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

void parseargs(int argc, char **argv)
{
    // glibc reorders arguments unless told not to by a leading '+'.
#ifdef __GLIBC__
    const char *opts = "+m:";
#else
    const char *opts = "m:";
#endif
    int c;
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
}

clash findclash(const keyset *ks, int32_t maxlen)
{
    size_t count = keycount(ks);
    // Groups at or past the longest key's length are empty for every key:
    // any m from there on gives the same outcome.
    size_t widest = ks->longest > 0 ? static_cast<size_t>(ks->longest) : 1;
    size_t groups = static_cast<size_t>(maxlen) < widest ? static_cast<size_t>(maxlen) : widest;

    auto *rec = static_cast<keysplit *>(xmalloc(count * sizeof(keysplit)));
    size_t total = 0;
    for (size_t i = 0; i < count; i++) {
        size_t len = std::strlen(reinterpret_cast<const char *>(ks->first[i]));
        rec[i].pos = static_cast<int32_t>(i);
        rec[i].glen = static_cast<uint32_t>(len);
        total += len + (len < groups ? len : groups);
    }
    // With one byte to a group the dealt string orders like the key itself.
    splitset s = {ks->first, nullptr, nullptr};
    unsigned char *flat = nullptr;
    size_t *off = nullptr;
    if (groups < widest) {
        flat = static_cast<unsigned char *>(xmalloc(total ? total : 1));
        off = static_cast<size_t *>(xmalloc(count * sizeof(size_t)));
        unsigned char *out = flat;
        for (size_t i = 0; i < count; i++) {
            unsigned char *end = deal(ks->first[i], rec[i].glen, groups, out);
            off[i] = static_cast<size_t>(out - flat);
            rec[i].glen = static_cast<uint32_t>(end - out);
            out = end;
        }
        s.flat = flat;
        s.off = off;
    }
    for (size_t i = 0; i < count; i++)
        rec[i].head = headat(groupof(s, rec[i]), rec[i].glen, 0);

    size_t at = sortsplits(s, rec, count);
    clash c = {false, 0, 0};
    if (at < count)
        c = {true, rec[at].pos + 1, rec[at + 1].pos + 1};
    // Released here so that the check can run again in one process.
    release(off);
    release(flat);
    release(rec);
    return c;
}

int keyclashmain(int argc, char **argv)
{
    parseargs(argc, argv);
    keys = readkeys(stdin);
    clash c = findclash(keys, m);
    if (c.found) {
        std::fprintf(stderr, "keyclash: %d %d conflict\n", c.first, c.second);
        return 1;
    }
    return 0;
}

#ifndef KEYCLASH_NOMAIN
int main(int argc, char **argv)
{
    return keyclashmain(argc, argv);
}
#endif
