// The generated function: its g and character tables, and the positions it
// computes for a key, step by step as the emitted C computes them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "range.h"

struct function {
    int d;
    int32_t n, m, maxlen;
    uint64_t magic;    // for x mod n by multiplication
    keyrange range;
    int32_t *g;        // n values in 0 .. m-1
    uint32_t *cells;   // maxlen * 256 cells of 4 values, table k at value k
    int32_t tries;
};

// A function of d tables of maxlen rows for count keys of range, with its
// tables zero and no g yet.  m is the key count, or 1 for none, so that the
// emitted % m never divides by zero.
function newfunction(int d, int32_t maxlen, const keyrange &range, size_t count);
void setn(function &f, int32_t n);
void freefunction(function &f);

// The emitted function's loop block: sums reduced modulo n stepped forward
// from positions already taken.  In the header, so that a test's own
// evaluation takes the same steps.
inline void stepapart(uint32_t f[3], int d, uint32_t n)
{
    if (f[1] == f[0] && ++f[1] >= n)
        f[1] = 0;
    if (d == 3) {
        if (f[2] == f[0] && ++f[2] >= n)
            f[2] = 0;
        if (f[1] == f[2]) {
            if (++f[2] >= n)
                f[2] = 0;
            if (f[2] == f[0] && ++f[2] >= n)
                f[2] = 0;
        }
    }
}

// The positions of key under f.
void positions(const function &f, const unsigned char *key, uint32_t pos[3]);

// Cells of a table row: one for each byte value.
constexpr size_t rowcells = 256 * 4;
