// The harnesses' own reading of hashgen's description, in either encoding,
// and the value of a key as the emitted C computes it: an oracle apart from
// the generator's code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "function.h"

// The oracle's own branches are no coverage for a harness to follow.
#ifdef __clang__
#define ORACLE __attribute__((no_sanitize("coverage")))
#else
#define ORACLE
#endif

// A description read back: its header and tables.
struct described {
    int32_t d, n, m, maxlen, minklen, maxklen, minchar, maxchar, loop;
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
    described x{};
    x.d = get();
    x.n = get();
    x.m = get();
    if (binary) {
        at += 8;  // c
    } else {
        skipws();
        char *end;
        std::strtod(s.c_str() + at, &end);
        at = static_cast<size_t>(end - s.c_str());
    }
    x.maxlen = get();
    x.minklen = get();
    x.maxklen = get();
    x.minchar = get();
    x.maxchar = get();
    x.loop = get();
    for (int i = 0; i < 3; i++)
        get();  // numiter, hasseed, seed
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
    uint32_t f[3] = {0, 0, 0};
    size_t row = 0;
    for (const unsigned char *p = key; *p; p++) {
        for (int k = 0; k < x.d; k++)
            f[k] += static_cast<uint32_t>(x.t[(static_cast<size_t>(k) * x.maxlen + row) * 256 + *p]);
        row = row + 1 == static_cast<size_t>(x.maxlen) ? 0 : row + 1;
    }
    uint32_t n = static_cast<uint32_t>(x.n);
    for (int k = 0; k < x.d; k++)
        f[k] %= n;
    if (x.loop)
        stepapart(f, x.d, n);
    int64_t sum = 0;
    for (int k = 0; k < x.d; k++)
        sum += x.g[f[k]];
    return sum % x.m;
}
