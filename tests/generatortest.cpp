// The path a user takes, from a key list to a compiled function: the example
// generator writes a description, hashout the C, and the compiled function
// must give every key its own index under every option set; with -s, keys
// outside the generated ranges give -1.

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "run.h"

namespace {

struct keylist {
    const char *name;
    std::vector<std::string> keys;
    int maxlen;
};

std::vector<std::string> readlines(const std::string &path)
{
    std::vector<std::string> v;
    std::ifstream f(path, std::ios::binary);
    for (std::string line; std::getline(f, line);)
        v.push_back(line);
    return v;
}

std::vector<std::string> randomkeys(size_t count, const std::string &alphabet, size_t minlen,
                                    size_t maxlen, unsigned seed)
{
    std::mt19937 rng(seed);
    std::set<std::string> seen;
    std::vector<std::string> keys;
    while (keys.size() < count) {
        std::string k;
        for (size_t len = minlen + rng() % (maxlen - minlen + 1); k.size() < len;)
            k += alphabet[rng() % alphabet.size()];
        if (seen.insert(k).second)
            keys.push_back(k);
    }
    return keys;
}

std::vector<keylist> keylists()
{
    std::string high;
    for (int b = 0x80; b < 0x100; b += 7)
        high += static_cast<char>(b);
    std::vector<keylist> lists = {
        {"keywords", readlines(EXAMPLES "/keywords.txt"), 4},
        {"words", randomkeys(10000, "abcdefghijklmnopqrstuvwxyz", 3, 12, 5), 5},
        {"crandhigh", randomkeys(300, "AB\r" + high, 1, 6, 6), 6},
        {"single", {"solo"}, 2},
    };
    std::vector<std::string> dict = readlines("/usr/share/dict/words");
    if (!dict.empty())
        lists.push_back({"dictwords", dict, 32});
    return lists;
}

class generated : public testing::TestWithParam<keylist> {};

void PrintTo(const keylist &k, std::ostream *os)
{
    *os << k.name;
}

TEST_P(generated, everykeyitsindex)
{
    const keylist &list = GetParam();
    std::string dir = tempdir(), keys;
    for (const auto &k : list.keys)
        keys += k + "\n";
    ASSERT_EQ(run(KEYCLASH, {"-m", std::to_string(list.maxlen)}, keys).status, 0);

    // Keys outside the generated ranges: one too long, and one with a byte
    // past the largest in any key.
    size_t longest = 0;
    unsigned char top = 0;
    for (const auto &k : list.keys) {
        longest = std::max(longest, k.size());
        for (unsigned char c : k)
            top = std::max(top, c);
    }
    std::string toolong(longest + 1, list.keys[0].empty() ? 'a' : list.keys[0][0]);
    std::string pastrange = top < 0xff && top + 1 != '\n' ? std::string(1, static_cast<char>(top + 1)) : "";

    for (int bits = 0; bits < 8; bits++) {
        optionset o = optionsof(bits);
        std::vector<std::string> genargs = {"-m", std::to_string(list.maxlen), "-r", std::to_string(bits + 1)};
        if (bits % 2)
            genargs.push_back("-b");  // text and binary descriptions in turn
        result gen = run(EXAMPLEGEN, genargs, keys);
        ASSERT_EQ(gen.status, 0) << gen.err;
        result h = run(HASHOUT, o.args, gen.out);
        ASSERT_EQ(h.status, 0) << h.err;
        std::string src = dir + "/hash.c", exe = dir + "/lookup";
        writefile(src, h.out);
        result cc = compilelookup(src, o.withlen, exe);
        ASSERT_EQ(cc.status, 0) << cc.err;
        std::vector<long> got = lookup(exe, list.keys);
        ASSERT_EQ(got.size(), list.keys.size());
        for (size_t i = 0; i < got.size(); i++)
            ASSERT_EQ(got[i], static_cast<long>(i)) << list.name << " key " << i << " options " << bits;
        if (o.strict) {
            std::vector<std::string> outside = {toolong};
            if (o.narrow && !pastrange.empty())
                outside.push_back(pastrange);
            for (long v : lookup(exe, outside))
                EXPECT_EQ(v, -1) << list.name << " options " << bits;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(lists, generated, testing::ValuesIn(keylists()),
                         [](const auto &info) { return std::string(info.param.name); });

// The generator refuses keys that no tables can tell apart, naming them.
TEST(examplegen, refusesconflicts)
{
    result r = run(EXAMPLEGEN, {"-m", "2"}, "stop\npost\ntops\nspot\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "examplegen: lines 1 and 4 hold the same bytes in every group of 2: "
                     "no tables can tell them apart\n");
}

}  // namespace
