// Descriptions built for the tests, text or binary, with the byte offset of
// every value, so that a case can name where its fault lies.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "run.h"

struct header {
    int32_t d = 2, n = 5, m = 4;
    double c = 2.5;
    int32_t maxlen = 2, minklen = 1, maxklen = 3, minchar = 97, maxchar = 99, loop = 0;
    int32_t numiter = 7, hasseed = 0, seed = 0;
};

struct built {
    std::string bytes;
    std::vector<size_t> at;  // at[0] the flag, at[1..13] the header, then g and the tables
};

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
    text(binary ? "1" : "0");
    if (binary)
        b.bytes += "\n";
    for (int32_t v : {h.d, h.n, h.m})
        put(v);
    if (binary) {
        b.at.push_back(b.bytes.size());
        b.bytes += le64(h.c);
    } else {
        char c[32];
        std::snprintf(c, sizeof c, "%.17g", h.c);
        text(c);
    }
    for (int32_t v : {h.maxlen, h.minklen, h.maxklen, h.minchar, h.maxchar, h.loop, h.numiter,
                      h.hasseed, h.seed})
        put(v);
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
