#include "function.h"

#include "keyclash.h"

function newfunction(int d, int32_t maxlen, const keyrange &range, size_t count)
{
    function f{};
    f.d = d;
    f.maxlen = maxlen;
    f.range = range;
    f.m = count > 0 ? static_cast<int32_t>(count) : 1;
    f.cells = static_cast<uint32_t *>(xcalloc(static_cast<size_t>(maxlen) * rowcells, sizeof(uint32_t)));
    return f;
}

void setn(function &f, int32_t n)
{
    f.n = n;
    f.magic = ~uint64_t{0} / static_cast<uint32_t>(n) + 1;
}

void freefunction(function &f)
{
    release(f.g);
    release(f.cells);
    f.g = nullptr;
    f.cells = nullptr;
}

namespace {

// x mod n for any 32-bit x, by a multiplication (exact: Lemire, Kaser and
// Kurz's fastmod with a 64-bit magic number).
uint32_t modn(uint32_t x, uint64_t magic, uint32_t n)
{
    uint64_t low = magic * x;
    return static_cast<uint32_t>((static_cast<unsigned __int128>(low) * n) >> 64);
}

}  // namespace

// Row i of the tables serves the byte at position i modulo maxlen, which is
// where the emitted function's index stands, wrapping or not; the sums wrap
// as its unsigned sums do.
void positions(const function &f, const unsigned char *key, uint32_t pos[3])
{
    const uint32_t *first = f.cells, *end = f.cells + static_cast<size_t>(f.maxlen) * rowcells;
    const uint32_t *row = first;
    uint32_t s0 = 0, s1 = 0, s2 = 0;
    for (const unsigned char *p = key; *p; p++) {
        const uint32_t *cell = row + static_cast<size_t>(*p) * 4;
        s0 += cell[0];
        s1 += cell[1];
        s2 += cell[2];
        row += rowcells;
        if (row == end)
            row = first;
    }
    auto n = static_cast<uint32_t>(f.n);
    pos[0] = modn(s0, f.magic, n);
    pos[1] = modn(s1, f.magic, n);
    pos[2] = modn(s2, f.magic, n);
    stepapart(pos, f.d, n);
}
