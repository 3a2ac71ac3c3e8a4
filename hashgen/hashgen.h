// hashgen: from a key list to the description of an order-preserving
// minimal perfect hash function that hashout writes as C: the key on line i
// gets the value i - 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "keys.h"

// An array of bytes from the checked allocator, on huge pages when large:
// the large arrays are visited at random, and on huge pages a visit seldom
// misses the TLB as well as the cache.  Freed with release.
void *bigalloc(size_t bytes);

// What the keys hold, for the header: bounds of their lengths and bytes.
// A list without keys has the empty length range 1..0, so that the strict
// function rejects every string; keys without bytes get the range 'a'..'a'.
struct keyrange {
    int32_t minklen, maxklen, minchar, maxchar;
};

// The most keys whose sum of d values of g below the key count fits an int.
size_t maxkeys(int d);

// The size of g for count keys: ceil(ratio * count) + d, or -1 when that
// is past the int range.
int64_t gsize(size_t count, int d, double ratio);

// Keys that could conflict at some maxlen: those whose bytes are, as a
// multiset, those of another key.  A conflict at any maxlen needs that.
// Found in one pass over the keys, which also gives their range.
struct candidates {
    keyset set;      // the keys, in input order; text is not owned
    int32_t *line;   // the 1-based line of each
    int32_t *len;    // its length
    uint64_t *hash;  // the hash of its bytes as a multiset: equal in a class
    keyrange range;  // of all the keys
};
candidates anagrams(const keyset *ks, uint64_t seed);
void freecandidates(candidates &c);

// The conflict at maxlen, as findclash reports it on the whole list.
struct conflict {
    bool found;
    int32_t first, second;  // 1-based lines
};
conflict conflictat(const candidates &c, int32_t maxlen);

// The smallest maxlen from 1 up without a conflict, or 0 with the pair
// when there is none: then the two lines hold one key.
int32_t firstfree(const candidates &c, conflict &repeat);

// The generated function: its g and character tables.
struct function {
    int d;
    int32_t n, m, maxlen;
    uint64_t magic;    // for x mod n by multiplication
    keyrange range;
    int32_t *g;        // n values in 0 .. m-1
    uint32_t *cells;   // maxlen * 256 cells of 4 values, table k at value k
    int32_t tries;
};

// Draws tables until the keys' positions form a peelable hypergraph, at
// most tries times, and fills g.  Returns false when no try succeeded.
bool generate(const keyset *ks, function &f, int32_t n, uint64_t seed, int32_t tries);
void freefunction(function &f);

// The positions of key under f, as the emitted function computes them.
void positions(const function &f, const unsigned char *key, uint32_t pos[3]);

// Output through a buffer to a file descriptor; a failed write is fatal.
struct output {
    int fd;
    const char *name;  // for the diagnostic
    char buf[1 << 16];
    size_t len;
};
void flush(output &o);

// The description of f, for seed, in text or binary.
void writedescription(output &o, const function &f, size_t count, int32_t seed, bool binary);

// The keys as C: prefix"keys" the string literals and prefix"keylen" their
// lengths, in the order of their values, and prefix"nkeys" their number.
void writekeytable(output &o, const keyset *ks, std::string_view prefix);

// A key as the text of a C string literal, quotes included; any byte is
// visible.
std::string cquote(const unsigned char *key, size_t len);
