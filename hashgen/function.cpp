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
    f.magic = he_modmagic(static_cast<uint32_t>(n));
}

void freefunction(function &f)
{
    release(f.g);
    release(f.cells);
    f.g = nullptr;
    f.cells = nullptr;
}

// Row i of the tables serves the byte at position i modulo maxlen, which is
// where the emitted function's index stands, wrapping or not; the sums wrap
// as its unsigned sums do.
size_t positions(const function &f, const unsigned char *key, uint32_t pos[3], size_t len)
{
    const he_tables t = {f.cells, 1, rowcells, 4};
    uint32_t s[3];
    len = he_sums(s, &t, 3, static_cast<size_t>(f.maxlen), key, len);
    he_positions(pos, s, f.d, static_cast<uint32_t>(f.n), f.magic, 1);
    return len;
}
