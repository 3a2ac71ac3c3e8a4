// What hashgen chooses and writes into the header, through the command
// line: the header tells the truth about the tries, n, the seed and the
// key count; g holds values below m; -i allows exactly its tries; maxlen is
// the smallest free one wherever the conflicting keys lie; -k replaces a
// longer file whole; and keys that a small n would bind to one place get a
// function that the compiler confirms key by key.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "headfields.h"
#include "run.h"

namespace {

struct header : headvalues {
    std::vector<int64_t> g;
};

header parse(const std::string &desc)
{
    std::istringstream in(desc);
    header h{};
    int64_t flag;
    in >> flag;
#define HEADFIELD_READ(name, type) in >> h.name;
    HEADFIELDS(HEADFIELD_READ)
#undef HEADFIELD_READ
    for (int64_t i = 0, v; i < h.n && in >> v; i++)
        h.g.push_back(v);
    return h;
}

// The number of tries that -v reports.
int64_t triesof(const std::string &err)
{
    size_t at = err.rfind(" tr");
    size_t from = err.rfind(", ", at);
    return std::stoll(err.substr(from + 2, at - from - 2));
}

TEST(choice, theheaderistrue)
{
    struct {
        std::vector<std::string> args;
        std::vector<std::string> keys;
        int64_t maxlen, m, n, seed, minchar, maxchar;  // -1: not checked
    } cases[] = {
        {{"-r", "0"}, {"a", "b"}, 1, 2, -1, 0, 'a', 'b'},
        {{"-d", "3"}, {}, 1, 1, 3, -1, 'a', 'a'},              // m of 1: no % 0
        {{"-d", "3", "-c", "100"}, {"x", "y", "z"}, 1, 3, 303, -1, 'x', 'z'},
        {{}, {"a", "aa", "aaa"}, 1, 3, -1, -1, 'a', 'a'},       // one byte value
        {{}, {"abcd", "zz", "yy", "cbad", "q"}, 3, 5, -1, -1, 'a', 'z'},  // apart
        {{"-d", "2"}, {"stop", "post", "tops", "opts", "pots"}, 3, 5, -1, -1, 'o', 't'},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("-v");
        result r = run(HASHGEN, args, lines(c.keys));
        ASSERT_EQ(r.status, 0) << r.err;
        header h = parse(r.out);
        EXPECT_EQ(h.maxlen, c.maxlen) << r.err;
        EXPECT_EQ(h.m, c.m);
        if (c.n >= 0) {
            EXPECT_EQ(h.n, c.n);
        }
        EXPECT_EQ(h.hasseed, 1);
        if (c.seed >= 0) {
            EXPECT_EQ(h.seed, c.seed);
        }
        EXPECT_EQ(h.minchar, c.minchar);
        EXPECT_EQ(h.maxchar, c.maxchar);
        EXPECT_EQ(h.numiter, triesof(r.err)) << r.err;
        EXPECT_DOUBLE_EQ(h.c, c.keys.empty() ? 0.0 : static_cast<double>(h.n) / static_cast<double>(c.keys.size()));
        ASSERT_EQ(h.g.size(), static_cast<size_t>(h.n));
        for (int64_t v : h.g) {
            EXPECT_GE(v, 0);
            EXPECT_LT(v, h.m);
        }
    }
}

// A ratio too small for the first tries: g grows until a try succeeds,
// the header counts the tries, and -i allows exactly that many.
TEST(choice, triesasmanyasallowed)
{
    std::vector<std::string> keys;
    for (char k = 'a'; k <= 'l'; k++)
        keys.push_back(std::string(1, k));
    result r = run(HASHGEN, {"-c", "0.5", "-r", "3", "-v"}, lines(keys));
    ASSERT_EQ(r.status, 0) << r.err;
    header h = parse(r.out);
    int64_t tries = triesof(r.err);
    ASSERT_GT(tries, 1);
    EXPECT_EQ(h.numiter, tries);
    EXPECT_GT(h.n, 9);  // the first try's ceil(0.5 * 12) + 3
    EXPECT_NE(r.err.find("g grew as tries failed"), std::string::npos) << r.err;
    result exact = run(HASHGEN, {"-c", "0.5", "-r", "3", "-i", std::to_string(tries)}, lines(keys));
    EXPECT_EQ(exact.status, 0);
    EXPECT_EQ(exact.out, r.out);
    result fewer = run(HASHGEN, {"-c", "0.5", "-r", "3", "-i", std::to_string(tries - 1)}, lines(keys));
    EXPECT_EQ(fewer.status, 1);
    EXPECT_EQ(fewer.out, "");
}

// The pair named when a key is repeated beside its rearrangement: the
// equal keys without -m, the rearrangement at -m 1, where it conflicts.
TEST(choice, repeatedkeysnamed)
{
    result r = run(HASHGEN, {}, "ab\nba\nab\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hashgen: lines 1 and 3 hold the same key \"ab\": a repeated key conflicts at every maxlen\n");
    r = run(HASHGEN, {"-m", "1"}, "ab\nba\nxy\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hashgen: lines 1 and 2, \"ab\" and \"ba\", hold the same bytes in every group of 1: no "
                     "tables with maxlen 1 can tell them apart; choose another -m, or leave -m out\n");
}

TEST(choice, keyfilereplacedwhole)
{
    std::string dir = tempdir(), path = dir + "/keys.c";
    result fresh = run(HASHGEN, {"-k", path}, "one\ntwo\n");
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    std::string want = readfile(path);
    writefile(path, std::string(100000, 'x'));
    result again = run(HASHGEN, {"-k", path}, "one\ntwo\n");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(readfile(path), want);
    // A key table that cannot be written leaves no description for a pipe.
    result full = run(HASHGEN, {"-k", "/dev/full"}, "one\ntwo\n");
    EXPECT_EQ(full.status, 3);
    EXPECT_EQ(full.out, "");
}

// Keys whose counts of a byte differ by a multiple of a small n, compiled
// and run: each key its own index, for both d.
TEST(choice, keysboundatsmalln)
{
    std::string dir = tempdir(), src = dir + "/hash.c", exe = dir + "/hash";
    for (const std::vector<std::string> &keys : std::vector<std::vector<std::string>>{
             {"a", "aaaaaaa"}, {"", "aaaaaa"}, {"x", "x      "}})
        for (const char *d : {"2", "3"}) {
            result g = run(HASHGEN, {"-d", d}, lines(keys));
            ASSERT_EQ(g.status, 0) << g.err;
            result h = run(HASHOUT, {}, g.out);
            ASSERT_EQ(h.status, 0) << h.err;
            writefile(src, h.out);
            result cc = compilelookup(src, false, exe);
            ASSERT_EQ(cc.status, 0) << cc.err;
            EXPECT_EQ(lookup(exe, keys), (std::vector<long>{0, 1})) << keys[1] << " d " << d;
        }
}

}  // namespace
