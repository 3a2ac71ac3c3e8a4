// The choice of maxlen: the rows of the tables at which no two keys
// conflict.  Only keys whose bytes are, as a multiset, those of another
// key can conflict at any maxlen: they are the candidates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "keyclash.h"
#include "range.h"
#include "seed.h"

struct candidates {
    keyset set;      // class by class, in input order within a class; text is not owned
    unsigned char *text;  // the keys NUL-ended, when those of the list are a caller's
    int32_t *line;   // the 1-based line of each
    int32_t *len;    // its length
    size_t *start;   // the first candidate of each class, and the end
    size_t classes;
    bool repeat;     // two keys are equal: then there are no candidates
    bool faulty;     // a key checked holds a NUL or a newline: nor then
};
// What a pass of one thread over the keys does with each beside its
// class's hash, when asked: the seed's chain and the range.  Incomplete
// when the list holds a repeat.
struct alongside {
    bool drawseed;
    seedchain seed;
    keyseen seen;
};

// The bytes a key of the classes' room: when asked for, it is handed on
// for the positions, which take as many or fewer.
constexpr size_t roomakey = 12;

// What a search for the candidates is asked for besides them.  With room,
// the room of roomakey bytes a key that it held may be handed on there,
// for the caller to let go; else room is left as it is.  With check, the
// keys are a caller's that may hold a NUL or a newline: the search stops
// at one that does.
struct asked {
    alongside *also = nullptr;
    void **room = nullptr;
    bool check = false;
};

// The candidates of ks, found by a team of at most jobs threads, or by one
// that also does what also asks.
candidates anagrams(const keyset *ks, int jobs, const asked &ask = {});
void freecandidates(candidates &c);

// The conflict at maxlen, as findclash reports it on the whole list ks of
// the candidates.  At a maxlen at or past every key's length only equal
// keys conflict.
clash conflictat(const keyset *ks, const candidates &c, int32_t maxlen);

// The smallest maxlen from 1 up without a conflict, or 0 when two keys are
// equal (conflictat at the longest key's length names them).
int32_t firstfree(const candidates &c);

// The candidates' stable radix sort: the n values at v sorted by their
// bits from shift up, bits of them, keeping the order of equal ones,
// through spare (n values, left as it falls) and at (countsize counts).
constexpr size_t countsize = (size_t{1} << 12) + 1;
void radixsort(uint64_t *v, size_t n, uint64_t *spare, size_t *at, int shift, int bits);
