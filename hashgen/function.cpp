#include "function.h"

#include <algorithm>
#include <cstring>

#include "keyclash.h"
#include "words.h"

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
    release(f.groom ? f.groom : reinterpret_cast<unsigned char *>(f.g));
    release(f.cells);
    f.g = nullptr;
    f.groom = nullptr;
    f.cells = nullptr;
}

size_t groomsize(const function &f, size_t wordbytes)
{
    auto n = static_cast<size_t>(f.n);
    size_t tables = 4 * static_cast<size_t>(f.d) * static_cast<size_t>(f.maxlen) * 256;
    return ghead + std::max(n * wordbytes, 4 * n + tables);
}

// Row i of the tables serves the byte at position i modulo maxlen, which is
// where the emitted function's index stands, wrapping or not; the sums wrap
// as its unsigned sums do.  These are he_sums' sums, taken four at once: a
// cell's values lie side by side, and the fourth, unused, adds up unread.
size_t positions(const function &f, const unsigned char *key, uint32_t pos[3], size_t len)
{
    using lanes = uint32_t __attribute__((vector_size(16)));
    if (len == SIZE_MAX)
        len = std::strlen(reinterpret_cast<const char *>(key));
    auto cell = [&](const uint32_t *row, unsigned char b) {
        lanes v;
        std::memcpy(&v, row + static_cast<size_t>(b) * 4, sizeof v);
        return v;
    };
    lanes a = {0, 0, 0, 0}, b = {0, 0, 0, 0};
    auto maxlen = static_cast<size_t>(f.maxlen);
    if (maxlen == 1) {
        // One row for every byte, eight bytes a load, two sums in turn.
        // The zero bytes past the last word's r read the cells of byte 0,
        // which no key holds: its column stays zero, as newfunction made
        // it, and no branch waits on r.
        eachword(key, len, [&](uint64_t v, size_t) {
            for (size_t k = 0; k < 8; k += 2) {
                a += cell(f.cells, static_cast<unsigned char>(v >> (8 * k)));
                b += cell(f.cells, static_cast<unsigned char>(v >> (8 * k + 8)));
            }
        });
    } else {
        const uint32_t *row = f.cells;
        for (size_t i = 0, r = 0; i < len; i++) {
            a += cell(row, key[i]);
            if (++r == maxlen) {
                r = 0;
                row = f.cells;
            } else {
                row += rowcells;
            }
        }
    }
    a += b;
    uint32_t s[3] = {a[0], a[1], a[2]};
    he_positions(pos, s, f.d, static_cast<uint32_t>(f.n), f.magic, 1);
    return len;
}
