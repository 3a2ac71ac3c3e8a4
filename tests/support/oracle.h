// The tests' own reading of a description, in either encoding, and the
// value of a key as the emitted C computes it under each set of its tests:
// the one oracle of the tests and the harnesses, apart from the generator's
// code and the library's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "arith.h"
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

// What the emitted function tests: with -s the key's length and, unless
// -n, its bytes' range; with -l the length it is given.
struct checks {
    bool strict = false, narrow = true, withlen = false;
};

// The value of key[0..len-1] under x as the emitted function computes it
// under checks c (the library's are those of -s): -1 for a key it
// rejects.  Its walk ends at the first NUL, as the emitted C's does.
// False where the emitted C is undefined, its row past the tables.
ORACLE inline bool value(const described &x, const unsigned char *key, size_t len, checks c, int64_t &out)
{
    out = -1;
    if (c.strict && c.withlen && (static_cast<int64_t>(len) < x.minklen || static_cast<int64_t>(len) > x.maxklen))
        return true;
    // The emitted index's last position, maxklen - 1 as its int wraps.
    int64_t last = static_cast<int32_t>(static_cast<uint32_t>(x.maxklen) - 1u);
    uint32_t f[3] = {0, 0, 0};
    int64_t row = 0;
    size_t i = 0;
    for (; i < len && key[i]; i++) {
        if (c.strict && c.narrow && (key[i] < x.minchar || key[i] > x.maxchar))
            return true;
        if (c.strict && !c.withlen && static_cast<int64_t>(i) > last)
            return true;
        if (row >= x.maxlen)
            return false;
        for (int k = 0; k < x.d; k++)
            f[k] += static_cast<uint32_t>(x.t[static_cast<size_t>((k * int64_t{x.maxlen} + row) * 256 + key[i])]);
        // One row is every byte's; more cycle when they are fewer than the
        // longest key.
        if (x.maxlen > 1 && ++row >= x.maxlen && x.maxlen < x.maxklen)
            row = 0;
    }
    if (c.strict && !c.withlen && static_cast<int64_t>(i) < x.minklen)
        return true;
    uint32_t n = static_cast<uint32_t>(x.n), pos[3];
    he_positions(pos, f, x.d, n, he_modmagic(n), x.loop);
    uint32_t sum = 0;
    for (int k = 0; k < x.d; k++)
        sum += static_cast<uint32_t>(x.g[pos[k]]);
    out = he_combine(sum, x.m);
    return true;
}

// The value of one of hashgen's keys, a C string, without the tests.
ORACLE inline int64_t evaluate(const described &x, const unsigned char *key)
{
    int64_t v;
    if (!value(x, key, std::strlen(reinterpret_cast<const char *>(key)), {}, v))
        __builtin_trap();
    return v;
}
