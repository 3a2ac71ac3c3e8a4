// The function's arithmetic where positions collide, three ways that must
// agree: hashgen's evaluation (its positions, then g as arith.h combines
// it), the library (plain and packed) and the compiled emitted C.  Every
// combination of table entries from a small set, for n = 1 to 3 and both
// d, is the entries of one single-byte key, so that f0 = f1, f2 = f0 after
// a wrap past n - 1 and the f1 = f2 chain all come out of the sums, and
// sums wrap past 2^32.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "function.h"
#include "hasheval.h"
#include "desc.h"
#include "run.h"

namespace {

const uint32_t entries[] = {0, 1, 2, 3, 0xffffffffu};
const int32_t gvalues[] = {1, 8, 64};  // each sum of d names its positions
const int32_t m = 512;

// The key bytes of the combinations, skipping the newline that ends a
// line for the lookup driver.
std::vector<unsigned char> keybytes(size_t count)
{
    std::vector<unsigned char> v;
    for (int b = 1; v.size() < count; b++)
        if (b != '\n')
            v.push_back(static_cast<unsigned char>(b));
    return v;
}

struct shape {
    int d;
    uint32_t n;
    std::vector<unsigned char> bytes;    // key k is the byte bytes[k]
    std::vector<uint32_t> cell;          // 256 cells of 4: table k of byte b at 4 * b + k
};

shape combinations(int d, uint32_t n)
{
    shape s{d, n, {}, std::vector<uint32_t>(256 * 4, 0)};
    size_t count = 1;
    for (int k = 0; k < d; k++)
        count *= std::size(entries);
    s.bytes = keybytes(count);
    for (size_t c = 0; c < count; c++)
        for (size_t k = 0, r = c; k < static_cast<size_t>(d); k++, r /= std::size(entries))
            s.cell[4 * s.bytes[c] + k] = entries[r % std::size(entries)];
    return s;
}

// The text description: one row, the bytes 1..255, keys of one byte.
std::string describe(const shape &s)
{
    header h{s.d, static_cast<int32_t>(s.n), m, 2.5, 1, 1, 1, 1, 255, 1, 1, 0, 0};
    return describe(h, false, -1, [&](long long k) {
        auto i = static_cast<size_t>(k);
        if (i < s.n)
            return gvalues[i];
        i -= s.n;
        return static_cast<int32_t>(s.cell[4 * (i % 256) + i / 256]);
    }).bytes;
}

// hashgen's positions for each key, and its value through g.
std::vector<long> hashgenvalues(const shape &s, std::vector<std::vector<uint32_t>> &positions)
{
    function f = newfunction(s.d, 1, keyrange{1, 1, 1, 255}, static_cast<size_t>(m));
    setn(f, static_cast<int32_t>(s.n));
    std::copy(s.cell.begin(), s.cell.end(), f.cells);
    std::vector<long> v;
    for (unsigned char b : s.bytes) {
        unsigned char key[2] = {b, 0};
        uint32_t pos[3];
        ::positions(f, key, pos);
        positions.push_back({pos[0], pos[1], pos[2]});
        uint32_t sum = 0;
        for (int k = 0; k < s.d; k++)
            sum += static_cast<uint32_t>(gvalues[pos[k]]);
        v.push_back(he_combine(sum, m));
    }
    freefunction(f);
    return v;
}

TEST(arithmetic, collidingpositionsagreeacrosshashgenthelibraryandtheemittedc)
{
    std::string dir = tempdir();
    for (int d : {2, 3})
        for (uint32_t n = 1; n <= 3; n++) {
            std::string what = "d " + std::to_string(d) + ", n " + std::to_string(n);
            shape s = combinations(d, n);
            std::string desc = describe(s);
            std::vector<std::string> keys;
            for (unsigned char b : s.bytes)
                keys.push_back(std::string(1, static_cast<char>(b)));

            std::vector<std::vector<uint32_t>> pos;
            std::vector<long> ours = hashgenvalues(s, pos);
            for (size_t i = 0; i < pos.size(); i++)
                for (int k = 0; k < d; k++) {
                    EXPECT_LT(pos[i][static_cast<size_t>(k)], n) << what << ", key " << i;
                    // With n >= d the positions are distinct.
                    for (int j = 0; j < k && n >= static_cast<uint32_t>(d); j++)
                        EXPECT_NE(pos[i][static_cast<size_t>(k)], pos[i][static_cast<size_t>(j)])
                            << what << ", key " << i << ": positions " << j << " and " << k;
                }

            for (int flags : {0, static_cast<int>(HE_PACK)}) {
                hefunc *f = nullptr;
                heerror err{};
                ASSERT_EQ(heloadmem(&f, desc.data(), desc.size(), flags, &err), HE_OK) << what << ": " << err.msg;
                for (size_t i = 0; i < keys.size(); i++)
                    EXPECT_EQ(heeval(f, keys[i].data(), 1), ours[i]) << what << ", flags " << flags << ", key " << i;
                hefree(f);
            }

            result out = run(HASHOUT, {"-s"}, desc);
            ASSERT_EQ(out.status, 0) << what << ": " << out.err;
            std::string c = dir + "/hash" + std::to_string(d) + std::to_string(n) + ".c";
            writefile(c, out.out);
            result cc = compilelookup(c, false, c + ".exe");
            ASSERT_EQ(cc.status, 0) << what << ": " << cc.err;
            std::vector<long> emitted = lookup(c + ".exe", keys);
            ASSERT_EQ(emitted.size(), keys.size()) << what;
            for (size_t i = 0; i < keys.size(); i++)
                EXPECT_EQ(emitted[i], ours[i]) << what << ", key " << i;
        }
}

// The loop block's steps by hand, at each kind of collision: the shared
// arithmetic itself, which all three ways above take from one header but
// the emitted C.
TEST(arithmetic, loopblockateachcollision)
{
    struct step {
        const char *what;
        int d;
        uint32_t n;
        uint32_t sums[3], want[3];
    } steps[] = {
        {"n 1: every position 0", 3, 1, {5, 9, 0}, {0, 0, 0}},
        {"d 2, f0 = f1 at n - 1 wraps to 0", 2, 3, {2, 5, 0}, {2, 0, 0}},
        {"f0 = f1 = f2 at n - 1: f1 wraps, f2 wraps onto f1 and steps on", 3, 3, {2, 2, 2}, {2, 0, 1}},
        {"the f1 = f2 chain: f2 steps off f1 onto f0, then off f0", 3, 3, {1, 0, 0}, {1, 0, 2}},
        {"all at 0: f1 and f2 step to 1, f2 on to 2", 3, 3, {0, 0, 0}, {0, 1, 2}},
        {"n 2: f2 steps off f1 onto f0 and wraps", 3, 2, {1, 1, 1}, {1, 0, 0}},
        {"a sum of 2^32 - 1 reduced first", 3, 3, {0xffffffffu, 0, 4}, {0, 1, 2}},
    };
    for (const step &s : steps) {
        uint32_t pos[3];
        he_positions(pos, s.sums, s.d, s.n, he_modmagic(s.n), 1);
        for (int k = 0; k < s.d; k++)
            EXPECT_EQ(pos[k], s.want[k]) << s.what << ", position " << k;
    }
}

}  // namespace
