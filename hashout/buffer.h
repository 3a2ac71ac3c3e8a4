// The output buffer: the fixed text, and decimal integers written here,
// since a description may hold tens of millions of values.
#pragma once

#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "words.h"

namespace hashout {

constexpr size_t outsize = 1 << 17;

struct buffer {
    size_t pos;
    int fd;          // negative: the output is discarded
    long long left;  // bytes a harness lets the run write; -1: no bound
    // On a terminal each piece of text is written at once, so that the
    // comment lines show as their values are read; elsewhere the buffer
    // fills first.
    bool lineflush;
    char data[outsize];
};

// A fresh buffer for fd, of at most left bytes when not -1.
void writeto(buffer &o, int fd, long long left);

// Writes out what the buffer holds.  A failed write is fatal: a truncated
// source must not pass for a whole one.
void flushbuf(buffer &o);

inline void room(buffer &o, size_t k)
{
    if (outsize - o.pos < k)
        flushbuf(o);
}

// Fixed text without conversions, copied as it is.
void puttext(buffer &o, std::string_view s);

// printf into the buffer, for the fixed text with conversions; the tables
// go through putdec.  No locale is ever set, so %g writes a full stop.
[[gnu::format(printf, 2, 3)]] void putf(buffer &o, const char *fmt, ...);

// ---- fast decimal output ------------------------------------------------------

// The four decimal digits of each number below 10000.
struct quads {
    char d[10000][4];
    constexpr quads()
        : d()
    {
        for (int i = 0; i < 10000; i++)
            for (int k = 3, v = i; k >= 0; k--, v /= 10)
                d[i][k] = static_cast<char>('0' + v % 10);
    }
};
inline constexpr quads quad;

// Decimal digits of u < 10^8, most significant first, in one word.
[[gnu::always_inline]] inline uint64_t eightdigits(uint32_t u)
{
    uint32_t hi, lo;
    std::memcpy(&hi, quad.d[u / 10000], 4);
    std::memcpy(&lo, quad.d[u % 10000], 4);
    return hi | static_cast<uint64_t>(lo) << 32;
}

// The number of decimal digits of u, from its bit width w: t = floor(w log10
// 2) (1233 / 4096 stands for log10 2, exactly enough for w up to 32), and
// 10^(t-1) <= 2^(w-1) <= u < 2^w < 10^(t+1), so u has t digits, or t + 1
// from 10^t on.
[[gnu::always_inline]] inline int declen(uint32_t u)
{
    int t = (std::bit_width(u | 1) * 1233) >> 12;
    return t + ((u | 1) >= pow10[t]);
}

// Writes v in decimal at p, which has room for 16 bytes; returns the end.
[[gnu::always_inline]] inline char *putdec(char *p, int32_t v)
{
    if constexpr (!fast)
        return std::to_chars(p, p + 12, v).ptr;
    uint32_t u = static_cast<uint32_t>(v);
    if (v < 0) {
        *p++ = '-';
        u = 0u - u;
    }
    int len = 8;
    if (u >= 100000000) {
        uint32_t top = u / 100000000;
        u %= 100000000;
        if (top >= 10)
            *p++ = static_cast<char>('0' + top / 10);
        *p++ = static_cast<char>('0' + top % 10);
    } else {
        len = declen(u);
    }
    uint64_t digits = eightdigits(u) >> (8 * (8 - len));
    std::memcpy(p, &digits, 8);
    return p + len;
}

}  // namespace hashout
