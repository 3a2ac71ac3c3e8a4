// The fast paths' word-at-a-time scanning of digits; little-endian hosts
// only: byte i of a word loaded at p is p[i].
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace hashout {

// The fast paths: words read at a time in the text reader, table values
// decoded ahead, digits written four at a time.  They load words as
// little-endian.  A build with HASHOUT_PLAIN (cmake -DPLAIN=ON) turns them
// all off, so that the tests cover the plain paths too.
#ifdef HASHOUT_PLAIN
constexpr bool fast = false;
#else
constexpr bool fast = std::endian::native == std::endian::little;
#endif

// Each mask has the high bit of a byte set where the byte is not of the
// class; the high bits are cleared before any sum, so that no sum carries
// into the next byte.
inline constexpr uint64_t ones = 0x0101010101010101u, high = 0x8080808080808080u;

// a holds each byte's low seven bits.  a + 0x50 sets a byte's high bit
// exactly when the byte is at least '0' (0x30 + 0x50 = 0x80), a + 0x46 when
// it is past '9' (0x3a + 0x46 = 0x80); neither sum leaves its byte (at most
// 0x7f + 0x50).  A digit is at least '0', not past '9', and below 0x80.
inline uint64_t nondigits(uint64_t w)
{
    uint64_t a = w & ~high;
    return (~(a + 0x50 * ones) | (a + 0x46 * ones) | w) & high;
}

// The high bit set where a byte equals c.  t is 0 in those bytes; adding
// 0x7f to its low seven bits sets the high bit of every byte with one of
// them set, and or-ing t itself adds the bytes with the high bit set: what
// is left clear is the zero bytes.
inline uint64_t bytesequal(uint64_t w, unsigned char c)
{
    uint64_t t = w ^ c * ones;
    return ~(((t & ~high) + 0x7f * ones) | t) & high;
}

inline uint64_t loadword(const unsigned char *p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Eight digits, one a byte, the first in the low byte, as a number.  After
// x * 10 + (x >> 8) the even bytes hold the two-digit pairs p0..p3 (at most
// 99).  Multiplying p0 and p2 (bytes 0 and 4) by 100 + 10^6 * 2^32, and p1
// and p3 (bytes 2 and 6) by 1 + 10^4 * 2^32, leaves 10^6 p0 + 10^4 p1 +
// 100 p2 + p3 in the high half of their sum, the low half holding at most
// 100 p0 + p1 < 2^32.
inline uint32_t eightvalue(uint64_t x)
{
    x = x * 10 + (x >> 8);
    uint64_t sum = (x & 0x000000ff000000ffu) * (100 + (1000000ull << 32)) +
                   ((x >> 16) & 0x000000ff000000ffu) * (1 + (10000ull << 32));
    return static_cast<uint32_t>(sum >> 32);
}

// The value of the k leading digits (1 to 8) of word w.  A borrow runs
// upwards from the first non-digit only, past the digits.
inline uint32_t leadvalue(uint64_t w, int k)
{
    return eightvalue((w - 0x30 * ones) << (8 * (8 - k)));
}

inline int leadcount(uint64_t mask)
{
    return mask ? std::countr_zero(mask) / 8 : 8;
}

inline constexpr uint32_t pow10[10] = {1, 10, 100, 1000, 10000, 100000,
                                       1000000, 10000000, 100000000, 1000000000};

// Reads the run of up to eight digits at p into v (modulo 2^32); returns
// how many there were.
[[gnu::always_inline]] inline int digitrun(const unsigned char *p, uint32_t &v)
{
    uint64_t w = loadword(p);
    int k = leadcount(nondigits(w));
    if (k > 0)
        v = v * pow10[k] + leadvalue(w, k);
    return k;
}

// The high bits of the bytes of a mask as the low 8 bits of a number.  After
// the shift the bits stand at 8i; the multiplier moves the bit of byte i to
// 56 + i, and no two partial products meet in the top byte.
inline uint64_t bitsof(uint64_t mask)
{
    return ((mask >> 7) * 0x0102040810204080u) >> 56;
}

}  // namespace hashout
