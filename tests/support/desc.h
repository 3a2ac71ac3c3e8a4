// Descriptions built for the tests, text or binary, with the byte offset of
// every value, so that a case can name where its fault lies.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "headfields.h"
#include "run.h"

struct header {
    int32_t d = 2, n = 5, m = 4;
    double c = 2.5;
    int32_t maxlen = 2, minklen = 1, maxklen = 3, minchar = 97, maxchar = 99, loop = 0;
    int32_t numiter = 7, hasseed = 0, seed = 0;
};

struct built {
    std::string bytes;
    std::vector<size_t> at;  // the flag, the header, then g and the tables
};

// The place in built::at of header field k.
constexpr size_t fieldat(int k)
{
    return 1 + static_cast<size_t>(k);
}

// The header h and count values (all of g and the tables when count is
// -1), value k being value(k); text values separated by one space.
template <typename F>
built describe(const header &h, bool binary, long long count, F value)
{
    built b;
    auto text = [&](const std::string &s) {
        if (!b.bytes.empty())
            b.bytes += b.at.size() == 1 ? "\n" : " ";
        b.at.push_back(b.bytes.size());
        b.bytes += s;
    };
    auto put = [&](int32_t v) {
        if (binary) {
            b.at.push_back(b.bytes.size());
            b.bytes += le32(v);
        } else {
            text(std::to_string(v));
        }
    };
    auto field = [&](auto v) {
        if constexpr (!std::is_same_v<decltype(v), double>) {
            put(v);
        } else if (binary) {
            b.at.push_back(b.bytes.size());
            b.bytes += le64(v);
        } else {
            char c[32];
            std::snprintf(c, sizeof c, "%.17g", v);
            text(c);
        }
    };
    text(binary ? "1" : "0");
    if (binary)
        b.bytes += "\n";
#define HEADFIELD_DESCRIBE(name, type) field(h.name);
    HEADFIELDS(HEADFIELD_DESCRIBE)
#undef HEADFIELD_DESCRIBE
    if (count < 0)
        count = static_cast<long long>(h.n) + static_cast<long long>(h.d) * h.maxlen * 256;
    for (long long k = 0; k < count; k++)
        put(value(k));
    if (!binary)
        b.bytes += "\n";
    return b;
}

inline built describe(const header &h, bool binary, long long count = -1)
{
    return describe(h, binary, count, [](long long k) { return static_cast<int32_t>(k % 3); });
}
