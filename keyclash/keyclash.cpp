// keyclash -m maxlen: reads keys, one per line, and reports the first pair
// whose bytes at positions congruent modulo m form the same multiset for
// every residue.  A hash function that adds one table entry per byte, taken
// from row (position modulo m), gives such keys equal sums whatever its
// tables hold.

#include "keyclash.h"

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

// Orders two records by their groups from byte depth on; a string that is a
// prefix of the other sorts first.
int cmpsplit(const keysplit &a, const keysplit &b, uint32_t depth)
{
    uint32_t la = a.glen - depth, lb = b.glen - depth;
    int c = std::memcmp(a.group + depth, b.group + depth, la < lb ? la : lb);
    if (c != 0)
        return c;
    return la < lb ? -1 : la > lb;
}

struct span {
    size_t lo, hi;
    uint32_t depth;
};

// A stable most-significant-byte radix sort of the records by their group
// strings, so that records with equal groups stay in input order.  The
// work is bounded by the bytes of the group strings: no input shape makes
// it quadratic.
void sortsplits(keysplit *rec, size_t count)
{
    if (count < 2)
        return;
    auto *tmp = static_cast<keysplit *>(xmalloc(count * sizeof(keysplit)));
    auto *bytes = static_cast<uint16_t *>(xmalloc(count * sizeof(uint16_t)));
    // Spans on the stack are disjoint and hold two records or more.
    size_t cap = 64, top = 0;
    auto *stack = static_cast<span *>(xmalloc(cap * sizeof(span)));
    stack[top++] = {0, count, 0};
    while (top > 0) {
        span s = stack[--top];
        size_t n = s.hi - s.lo;
        keysplit *a = rec + s.lo;
        if (n <= 16) {
            for (size_t i = 1; i < n; i++) {
                keysplit x = a[i];
                size_t j = i;
                for (; j > 0 && cmpsplit(a[j - 1], x, s.depth) > 0; j--)
                    a[j] = a[j - 1];
                a[j] = x;
            }
            continue;
        }
        // Bucket 0 holds the strings that end at this depth, bucket b + 1
        // those with byte b here.
        size_t start[258] = {};
        for (size_t i = 0; i < n; i++) {
            uint16_t b = a[i].glen > s.depth ? static_cast<uint16_t>(a[i].group[s.depth] + 1) : 0;
            bytes[i] = b;
            start[b + 1]++;
        }
        bool onebucket = false;
        for (int b = 0; b < 257; b++)
            if (start[b + 1] == n) {
                onebucket = true;
                if (b != 0)
                    stack[top++] = {s.lo, s.hi, s.depth + 1};
            }
        if (onebucket)
            continue;
        for (int b = 0; b < 257; b++)
            start[b + 1] += start[b];
        size_t fill[257];
        std::memcpy(fill, start, sizeof fill);
        for (size_t i = 0; i < n; i++)
            tmp[fill[bytes[i]]++] = a[i];
        std::memcpy(a, tmp, n * sizeof *a);
        // The strings that ended are equal: they stay in input order.
        for (int b = 1; b < 257; b++) {
            if (start[b + 1] - start[b] < 2)
                continue;
            if (top == cap) {
                cap *= 2;
                stack = static_cast<span *>(xrealloc(stack, cap * sizeof *stack));
            }
            stack[top++] = {s.lo + start[b], s.lo + start[b + 1], s.depth + 1};
        }
    }
    release(stack);
    release(bytes);
    release(tmp);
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
        rec[i] = {ks->first[i], static_cast<uint32_t>(len), static_cast<int32_t>(i)};
        total += len + (len < groups ? len : groups);
    }
    // With one byte to a group the dealt string orders like the key itself,
    // which the records already point to.
    unsigned char *flat = nullptr;
    if (groups < widest) {
        unsigned char *out = flat = static_cast<unsigned char *>(xmalloc(total ? total : 1));
        for (size_t i = 0; i < count; i++) {
            unsigned char *end = deal(rec[i].group, rec[i].glen, groups, out);
            rec[i].group = out;
            rec[i].glen = static_cast<uint32_t>(end - out);
            out = end;
        }
    }

    sortsplits(rec, count);
    clash c = {false, 0, 0};
    for (size_t i = 1; i < count; i++)
        if (cmpsplit(rec[i - 1], rec[i], 0) == 0) {
            c = {true, rec[i - 1].pos + 1, rec[i].pos + 1};
            break;
        }
    // Released here so that the check can run again in one process.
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
