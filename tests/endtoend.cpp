// The emitted C, compiled and run: for random well-formed descriptions under
// every option set, each key's value must equal the one computed here from
// the full description tables.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "desc.h"
#include "oracle.h"
#include "run.h"

namespace {

std::string encode(const described &x, bool bin)
{
    header h{x.d, x.n, x.m, 1.5, x.maxlen, x.minklen, x.maxklen, x.minchar, x.maxchar, x.loop, 9, 1, 77};
    return describe(h, bin, -1, [&](long long k) {
        auto i = static_cast<size_t>(k);
        return i < x.g.size() ? x.g[i] : x.t[i - x.g.size()];
    }).bytes;
}

described randomdesc(std::mt19937 &rng, int shape)
{
    auto pick = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    described x{};
    x.d = shape % 2 ? 3 : 2;
    x.n = pick(1, 60);
    x.m = pick(1, x.n);
    x.minklen = pick(0, 3);
    x.maxklen = x.minklen + pick(0, 12);
    // one row; rows cycling past maxlen; as many rows as the longest key
    int rows = shape / 2 % 3;
    x.maxlen = rows == 0 ? 1 : rows == 1 ? pick(2, 5) : x.maxklen + pick(0, 2);
    if (x.maxlen < 2 && rows != 0)
        x.maxlen = 2;
    x.minchar = pick(1, 120);
    x.maxchar = pick(x.minchar, 255);
    x.loop = shape / 6 % 2;
    for (int32_t i = 0; i < x.n; i++)
        x.g.push_back(pick(0, x.m - 1));
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    for (int32_t i = 0; i < x.d * x.maxlen * 256; i++)
        x.t.push_back(any(rng));
    return x;
}

// Keys the emitted function may be given: without -s only keys it can
// index (bytes in range unless -n, length up to maxklen, which rows that do
// not cycle cover); with -s also keys that it must reject.
std::vector<std::string> randomkeys(std::mt19937 &rng, const described &x, const optionset &o)
{
    auto pick = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    std::vector<std::string> keys;
    for (int k = 0; k < 150; k++) {
        int len = pick(0, o.strict ? x.maxklen + 3 : x.maxklen);
        bool outside = o.strict && pick(0, 3) == 0;
        std::string key;
        while (static_cast<int>(key.size()) < len) {
            int b = outside || !o.narrow ? pick(1, 255) : pick(x.minchar, x.maxchar);
            if (b != '\n')
                key += static_cast<char>(b);
        }
        keys.push_back(key);
    }
    return keys;
}

TEST(endtoend, compiledvaluesmatch)
{
    std::string dir = tempdir();
    std::mt19937 rng(20261218);
    for (int shape = 0; shape < 12; shape++) {
        described x = randomdesc(rng, shape);
        std::string in = encode(x, shape % 4 == 3);
        for (int bits = 0; bits < 8; bits++) {
            optionset o = optionsof(bits);
            result h = run(HASHOUT, o.args, in);
            ASSERT_EQ(h.status, 0) << h.err;
            std::string src = dir + "/hash.c", exe = dir + "/hash";
            writefile(src, h.out);
            result cc = compilelookup(src, o.withlen, exe);
            ASSERT_EQ(cc.status, 0) << cc.err;
            std::vector<std::string> keys = randomkeys(rng, x, o);
            std::vector<long> want;
            for (const auto &k : keys) {
                int64_t v;
                ASSERT_TRUE(value(x, reinterpret_cast<const unsigned char *>(k.data()), k.size(),
                                  {o.strict, o.narrow, o.withlen}, v));
                want.push_back(static_cast<long>(v));
            }
            EXPECT_EQ(lookup(exe, keys), want) << "shape " << shape << " options " << bits;
        }
    }
}

}  // namespace
