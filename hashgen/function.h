// The generated function: its g and character tables, and the positions it
// computes for a key, step by step as the emitted C computes them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../hasheval/arith.h"
#include "range.h"

struct function {
    int d;
    int32_t n, m, maxlen;
    uint64_t magic;    // for x mod n by multiplication
    keyrange range;
    int32_t *g;        // n values in 0 .. m-1
    unsigned char *groom;  // the room g lies in, at ghead, when a run made it
    uint32_t *cells;   // maxlen * 256 cells of 4 values, table k at value k;
                       // those of byte 0, which no key holds, stay zero
    int32_t tries;
};

// A function of d tables of maxlen rows for count keys of range, with its
// tables zero and no g yet.  m is the key count, or 1 for none, so that the
// emitted % m never divides by zero.
function newfunction(int d, int32_t maxlen, const keyrange &range, size_t count);
void setn(function &f, int32_t n);
void freefunction(function &f);

// g's room in a run: g lies ghead bytes in, the description's head before
// it and its tables after, so that the description is made in place.  Of
// n words of wordbytes at ghead, for the vertices that g's room holds
// first, and of the description.
constexpr size_t ghead = 64;
size_t groomsize(const function &f, size_t wordbytes);

// The positions of key under f, the emitted function's (the sums and the
// loop block of arith.h), of its bytes up to len or its NUL; returns the
// key's length.
size_t positions(const function &f, const unsigned char *key, uint32_t pos[3], size_t len = SIZE_MAX);

// Cells of a table row: one for each byte value.
constexpr size_t rowcells = 256 * 4;
