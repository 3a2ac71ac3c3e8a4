// The harnesses' own reading of hashgen's description, in either encoding,
// and the value of a key as the emitted C computes it: an oracle apart from
// the generator's code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "function.h"
#include "headfields.h"

// The oracle's own branches are no coverage for a harness to follow.
#ifdef __clang__
#define ORACLE __attribute__((no_sanitize("coverage")))
#else
#define ORACLE
#endif

// A description read back: its header and tables.
struct described {
    HEADFIELDS(HEADFIELD_MEMBER)
    std::vector<int32_t> g, t;  // t: d tables of maxlen * 256 values
};

// Reads what writedescription wrote, in either encoding; traps on a
// malformed one.
ORACLE inline described readback(const std::string &s)
{
    size_t at = 0;
    auto skipws = [&]() ORACLE {
        while (at < s.size() && std::strchr(" \t\n\v\f\r", s[at]))
            at++;
    };
    auto textint = [&]() ORACLE -> long long {
        skipws();
        char *end;
        long long v = std::strtoll(s.c_str() + at, &end, 10);
        if (end == s.c_str() + at)
            __builtin_trap();
        at = static_cast<size_t>(end - s.c_str());
        return v;
    };
    bool binary = textint() != 0;
    skipws();
    auto get = [&]() ORACLE -> int32_t {
        if (!binary)
            return static_cast<int32_t>(textint());
        if (at + 4 > s.size())
            __builtin_trap();
        uint32_t v = 0;
        for (int i = 0; i < 4; i++)
            v |= static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
        at += 4;
        return static_cast<int32_t>(v);
    };
    auto getdouble = [&]() ORACLE -> double {
        double v;
        if (binary) {
            if (at + 8 > s.size())
                __builtin_trap();
            uint64_t bits = 0;
            for (int i = 7; i >= 0; i--)
                bits = bits << 8 | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
            std::memcpy(&v, &bits, 8);
            at += 8;
        } else {
            skipws();
            char *end;
            v = std::strtod(s.c_str() + at, &end);
            at = static_cast<size_t>(end - s.c_str());
        }
        return v;
    };
    auto field = [&](auto &v) ORACLE {
        if constexpr (std::is_same_v<std::remove_reference_t<decltype(v)>, double>)
            v = getdouble();
        else
            v = get();
    };
    described x{};
#define HEADFIELD_READ(name, type) field(x.name);
    HEADFIELDS(HEADFIELD_READ)
#undef HEADFIELD_READ
    if (x.n <= 0 || x.d < 2 || x.d > 3 || x.maxlen <= 0 || x.m <= 0)
        __builtin_trap();
    for (int32_t i = 0; i < x.n; i++)
        x.g.push_back(get());
    for (int64_t i = 0; i < int64_t{x.d} * x.maxlen * 256; i++)
        x.t.push_back(get());
    skipws();
    if (at != s.size())
        __builtin_trap();
    return x;
}

// The value of key as the emitted function computes it.
ORACLE inline int64_t evaluate(const described &x, const unsigned char *key)
{
    // t holds the tables one after another, row by row.
    size_t rows = static_cast<size_t>(x.maxlen);
    const he_tables t = {reinterpret_cast<const uint32_t *>(x.t.data()), rows * 256, 256, 1};
    uint32_t f[3];
    he_sums(f, &t, x.d, rows, key, SIZE_MAX);
    uint32_t n = static_cast<uint32_t>(x.n), pos[3];
    he_positions(pos, f, x.d, n, he_modmagic(n), x.loop);
    uint32_t sum = 0;
    for (int k = 0; k < x.d; k++)
        sum += static_cast<uint32_t>(x.g[pos[k]]);
    return he_combine(sum, x.m);
}
