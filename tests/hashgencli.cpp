// hashgen's command line, run as a user runs it: its options, outputs,
// messages and statuses.  description: the path from a key list to a
// compiled function (hashgen writes a description, hashout the C, and the
// compiled function must give every key its own index, for two and three
// tables, under every option set and both encodings; with -s, keys outside
// the generated ranges give -1), and what hashgen chooses and writes into
// the header (the tries, n, the seed and the key count; g holds values
// below m; maxlen is the smallest free one wherever the conflicting keys
// lie).  options: -i and -h.  seed: the same run, the same bytes.
// messages: the refusals, warnings and fatal ends, each with its status.
// files: what -k, -R and -o write, and what a failed run leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "headfields.h"
#include "lines.h"
#include "run.h"
#include "verbose.h"

namespace {

const std::string hashgen = HASHGEN;

struct keylist {
    const char *name;
    std::vector<std::string> keys;
};

// A file's lines, or none when there is no such file.
std::vector<std::string> readlines(const std::string &path)
{
    std::ifstream f(path);
    return f ? splitlines(readfile(path)) : std::vector<std::string>{};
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

const char dictpath[] = "/usr/share/dict/words";

// The first count lines of a text description: the flag and the header.
std::vector<std::string> firstlines(const std::string &text, size_t count)
{
    std::vector<std::string> v = splitlines(text);
    v.resize(std::min(v.size(), count));
    return v;
}

std::vector<keylist> keylists()
{
    std::string high;
    for (int b = 0x80; b < 0x100; b += 7)
        high += static_cast<char>(b);
    std::vector<std::string> withempty = randomkeys(50, "xyz", 1, 5, 7);
    withempty.insert(withempty.begin() + 20, "");
    return {
        {"keywords", readlines(EXAMPLES "/keywords.txt")},
        {"dictwords", readlines(dictpath)},
        {"generated", randomkeys(10000, "abcdefghijklmnopqrstuvwxyz", 3, 12, 5)},
        {"crandhigh", randomkeys(300, "AB\r" + high, 1, 6, 6)},
        {"oneempty", withempty},
        {"emptyonly", {""}},
        {"single", {"solo"}},
        {"none", {}},
    };
}

struct generatecase {
    keylist list;
    int d;
};

void PrintTo(const generatecase &c, std::ostream *os)
{
    *os << c.list.name << " d" << c.d;
}

class description : public testing::TestWithParam<generatecase> {};

TEST_P(description, everykeyitsindex)
{
    const keylist &list = GetParam().list;
    if (std::string(list.name) == "dictwords" && list.keys.empty())
        SKIPORFAIL(std::string(dictpath) + " is missing (Debian package wamerican)");
    int d = GetParam().d;
    std::string dir = tempdir(), keys = lines(list.keys);

    // Strings outside the generated ranges: one too long, and one with a
    // byte past the largest in any key.
    size_t longest = 0;
    unsigned char top = 0;
    for (const auto &k : list.keys) {
        longest = std::max(longest, k.size());
        for (unsigned char c : k)
            top = std::max(top, c);
    }
    std::string toolong(longest + 1, 'a');
    std::string pastrange = top < 0xff && top + 1 != '\n' ? std::string(1, static_cast<char>(top + 1)) : "";

    for (int bits = 0; bits < 8; bits++) {
        optionset o = optionsof(bits);
        std::vector<std::string> genargs = {"-d", std::to_string(d), "-r", std::to_string(bits + 1)};
        if (bits % 2)
            genargs.push_back("-b");  // text and binary descriptions in turn
        result gen = run(HASHGEN, genargs, keys);
        ASSERT_EQ(gen.status, 0) << gen.err;
        // Nothing on standard error but the warning for keys that end in a
        // carriage return.
        bool cr = std::any_of(list.keys.begin(), list.keys.end(),
                              [](const std::string &k) { return !k.empty() && k.back() == '\r'; });
        ASSERT_EQ(gen.err.find(" in a carriage return, the first on line ") != std::string::npos, cr) << gen.err;
        ASSERT_EQ(std::count(gen.err.begin(), gen.err.end(), '\n'), cr ? 1 : 0) << gen.err;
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
            if (list.keys.empty())
                outside.push_back("");
            if (o.narrow && !pastrange.empty())
                outside.push_back(pastrange);
            for (long v : lookup(exe, outside))
                EXPECT_EQ(v, -1) << list.name << " options " << bits;
        }
    }
}

std::vector<generatecase> cases()
{
    std::vector<generatecase> v;
    for (const keylist &k : keylists())
        for (int d : {2, 3})
            v.push_back({k, d});
    return v;
}

INSTANTIATE_TEST_SUITE_P(lists, description, testing::ValuesIn(cases()), [](const auto &info) {
    return std::string(info.param.list.name) + "_d" + std::to_string(info.param.d);
});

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

// The header tells the truth about the keys and the run.
TEST(description, header)
{
    result r = run(HASHGEN, {"-r", "42", "-d", "2"}, "cat\ndog\nemu\nyak\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> v = firstlines(r.out, 14);
    ASSERT_EQ(v.size(), 14u);
    int n = std::stoi(v[2]);
    EXPECT_EQ(n, 11);  // ceil(2.09 * 4) + 2
    std::vector<std::string> want = {"0", "2", "11", "4", v[4], "1", "3", "3", "97", "121", "1", v[11], "1", "42"};
    EXPECT_EQ(v, want);
    EXPECT_DOUBLE_EQ(std::stod(v[4]), 11.0 / 4);
    EXPECT_GE(std::stoi(v[11]), 1);
}

TEST(description, theheaderistrue)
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

// maxlen: the smallest without a conflict, scanning up, though conflicts
// are not monotone in it.
TEST(description, automaxlen)
{
    struct {
        const char *keys;
        const char *maxlen;
    } cases[] = {
        {"", "1"},
        {"abc\nxyz\n", "1"},
        {"ab\nba\n", "2"},
        {"abcd\ndbca\n", "2"},      // conflicts at 1 and 3, not at 2
        {"abcd\ncbad\nabdc\n", "3"},  // ab|dc: 1; cbad: 2; abcd/abdc 3 ok
        {"abcde\nebcda\n", "3"},  // conflicts at 1, 2 and 4
    };
    for (const auto &c : cases) {
        result r = run(HASHGEN, {"-r", "1"}, c.keys);
        ASSERT_EQ(r.status, 0) << c.keys << r.err;
        std::vector<std::string> v = firstlines(r.out, 6);
        ASSERT_EQ(v.size(), 6u);
        EXPECT_EQ(v[5], c.maxlen) << c.keys;
    }
}

// Two tables up to 100,000 keys, three above; -d still rules.
TEST(description, defaulttables)
{
    std::string few, many;
    for (int i = 0; i < 100001; i++)
        (i < 100000 ? few : many) += "k" + std::to_string(i) + "\n";
    many = few + many;
    struct {
        std::vector<std::string> args;
        const std::string &keys;
        const char *d, *c;
    } cases[] = {
        {{}, few, "2", "2.09"}, {{}, many, "3", "1.23"}, {{"-d", "3"}, few, "3", "1.23"}, {{"-d", "2"}, many, "2", "2.09"},
    };
    for (const auto &c : cases) {
        result r = run(hashgen, c.args, c.keys);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> head = splitlines(r.out.substr(0, 200));
        EXPECT_EQ(head[1], c.d);
        // The ratio of the first try, before each failed one raised it.
        double grow = std::string(c.d) == "2" ? 1.4 : 1.05;
        EXPECT_NEAR(std::stod(head[4]) / std::pow(grow, std::stoi(head[11]) - 1), std::stod(c.c), 0.001) << head[4];
    }
}

// Keys whose counts of a byte differ by a multiple of a small n, compiled
// and run: each key its own index, for both d.
TEST(description, keysboundatsmalln)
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

// A ratio too small for the first tries: g grows until a try succeeds,
// the header counts the tries, and -i allows exactly that many.
TEST(options, triesasmanyasallowed)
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

// -h: the usage, then one line an option, on standard output.
TEST(options, help)
{
    result r = run(hashgen, {"-h"}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> v = splitlines(r.out);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v[0].rfind("usage: hashgen ", 0), 0u);
    std::string options;
    for (const std::string &l : v)
        if (l.size() > 3 && l[0] == ' ' && l[2] == '-')
            options += l[3];
    EXPECT_EQ(options, "bdmrcikRKIojvh");
    EXPECT_EQ(run(hashgen, {"--help"}, "").out, r.out);
    EXPECT_EQ(run(hashgen, {"-v", "--help"}, "").status, 2);  // only as the first argument
    EXPECT_EQ(run("/bin/sh", {"-c", "\"$1\" -h > /dev/full", "sh", hashgen}, "").status, 3);
}

TEST(seed, sameseedsamebytes)
{
    std::string keys = lines(randomkeys(3000, "abcdef", 2, 9, 11));
    for (const char *d : {"2", "3"}) {
        result a = run(HASHGEN, {"-d", d, "-r", "7"}, keys), b = run(HASHGEN, {"-d", d, "-r", "7"}, keys);
        ASSERT_EQ(a.status, 0) << a.err;
        EXPECT_EQ(a.out, b.out);
        result c = run(HASHGEN, {"-d", d, "-r", "8"}, keys);
        EXPECT_NE(a.out, c.out);
        // Threads share the peeling and find the same function.
        for (const char *j : {"2", "3", "8"})
            EXPECT_EQ(run(HASHGEN, {"-d", d, "-r", "7", "-j", j}, keys).out, a.out) << "-j " << j;
    }
    // A list of 131072 keys or more takes threads by default.
    std::string many = lines(randomkeys(140000, "abcdefghij", 4, 12, 5));
    for (const char *d : {"2", "3"}) {
        result one = run(HASHGEN, {"-d", d, "-r", "3", "-j", "1"}, many);
        ASSERT_EQ(one.status, 0) << one.err;
        EXPECT_EQ(run(HASHGEN, {"-d", d, "-r", "3"}, many).out, one.out);
    }
    // Without -r the seed drawn is in the header, and reproduces the run.
    result a = run(HASHGEN, {}, keys);
    ASSERT_EQ(a.status, 0);
    std::vector<std::string> v = firstlines(a.out, 14);
    ASSERT_EQ(v.size(), 14u);
    EXPECT_EQ(run(HASHGEN, {"-r", v[13]}, keys).out, a.out);
}

// Without -r the seed comes from the keys and options: the same run gives
// the same bytes, other keys or options another seed, and -r still rules.
TEST(seed, reproduciblebydefault)
{
    std::string keys = readfile(EXAMPLES "/keywords.txt");
    result a = run(hashgen, {}, keys), b = run(hashgen, {}, keys);
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    std::vector<std::string> head = splitlines(a.out);
    ASSERT_GT(head.size(), 14u);
    EXPECT_EQ(head[12], "1");  // hasseed
    EXPECT_EQ(run(hashgen, {"-r", head[13]}, keys).out, a.out);
    for (std::vector<std::string> other : {std::vector<std::string>{"-d", "3"}, {"-m", "7"}, {"-c", "1.5"}}) {
        result c = run(hashgen, other, keys);
        ASSERT_EQ(c.status, 0) << c.err;
        EXPECT_NE(splitlines(c.out)[13], head[13]) << other[0];
    }
    result swapped = run(hashgen, {}, "break\nauto\n" + keys.substr(keys.find("case")));
    EXPECT_NE(splitlines(swapped.out)[13], head[13]);
    EXPECT_NE(run(hashgen, {"-r", "5"}, keys).out, a.out);
    // The recogniser's files too.
    std::string dir = tempdir();
    std::string first;
    for (int i = 0; i < 2; i++) {
        result g = run(hashgen, {"-K", "kw_", "-R", dir + "/kw.c", "-k", dir + "/keys.c"}, keys);
        ASSERT_EQ(g.status, 0) << g.err;
        std::string all = g.out + readfile(dir + "/kw.c") + readfile(dir + "/kw.h") + readfile(dir + "/keys.c");
        if (i == 1) {
            EXPECT_EQ(all, first);
        }
        first = all;
    }
}

TEST(messages, refusals)
{
    struct {
        std::vector<std::string> args;
        std::string keys;
        int status;
        const char *err;
    } cases[] = {
        {{"-m", "2"}, "stop\npost\ntops\nspot\n", 1,
         "hashgen: lines 1 and 4, \"stop\" and \"spot\", hold the same bytes in every group of 2: "
         "no tables with maxlen 2 can tell them apart; choose another -m, or leave -m out\n"},
        {{}, "one\ntwo\na\\\"b\tc\001\377\r\ntwo\n", 1,
         "hashgen: 1 key ends in a carriage return, the first on line 3: the list may have CRLF line ends; "
         "the carriage returns are kept as key bytes\n"
         "hashgen: lines 2 and 4 hold the same key \"two\": a repeated key conflicts at every maxlen\n"},
        {{}, "x\na\"b\\c\001\377\r\na\"b\\c\001\377\r\n", 1,
         "hashgen: 2 keys end in a carriage return, the first on line 2: the list may have CRLF line ends; "
         "the carriage returns are kept as key bytes\n"
         "hashgen: lines 2 and 3 hold the same key \"a\\\"b\\\\c\\001\\377\\r\": "
         "a repeated key conflicts at every maxlen\n"},
        {{"-m", "5"}, "\n\n", 1,
         "hashgen: lines 1 and 2 hold the same key \"\": a repeated key conflicts at every maxlen\n"},
        {{"-c", "0.5", "-i", "3"}, "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\n", 1,
         "hashgen: no tables found in 3 tries: allow more with -i, or raise -c (now 0.5)\n"},
        {{}, std::string("a\nb\0c\n", 6), 3, "hashgen: savekey (keys): check failed: the line holds no NUL byte; at line 2\n"},
        {{}, "a\n" + std::string(4096, 'x') + "\n", 3,
         "hashgen: savekey (keys): check failed: the line is shorter than 4096 bytes; at line 2\n"},
        {{}, "a\n" + std::string(4096, 'x'), 3,
         "hashgen: savekey (keys): check failed: the line is shorter than 4096 bytes; at line 2\n"},
        {{"-K", "kw_"}, "a\n", 2, "hashgen: -K names what -k and -R write: give one of them\n"},
        {{"-R", "lookup.h"}, "", 2, "hashgen: -R: 'lookup.h' is not a file name ending in .c, of letters, digits and ._-+\n"},
        {{"-R", "dir/a b.c"}, "", 2, "hashgen: -R: 'dir/a b.c' is not a file name ending in .c, of letters, digits and ._-+\n"},
        {{"-I"}, "Select\nfrom\nSELECT\nselect\n", 1,
         "hashgen: lines 1 and 3, \"Select\" and \"SELECT\", differ only in case: -I cannot tell them apart\n"},
        {{"-d", "4"}, "", 2, "hashgen: -d: '4' is not 2 or 3\n"},
        {{"-m", "0"}, "", 2, "hashgen: -m: '0' is not a number from 1 to 4096\n"},
        {{"-m", "3x"}, "", 2, "hashgen: -m: '3x' is not a number from 1 to 4096\n"},
        {{"-r", "-1"}, "", 2, "hashgen: -r: '-1' is not a number from 0 to 2147483647\n"},
        {{"-c", "fast"}, "", 2, "hashgen: -c: 'fast' is not a number above 0 and at most 100\n"},
        {{"-i", "0"}, "", 2, "hashgen: -i: '0' is not a number from 1 to 1000000\n"},
        {{"-K", "9lives"}, "", 2, "hashgen: -K: '9lives' is not the start of a C identifier\n"},
        {{"-j", "0"}, "", 2, "hashgen: -j: '0' is not a number from 1 to 256\n"},
        {{"-j", "257"}, "", 2, "hashgen: -j: '257' is not a number from 1 to 256\n"},
        {{"keys.txt"}, "", 2,
         "usage: hashgen [-b] [-d 2|3] [-m maxlen] [-r seed] [-c ratio] [-i tries] "
         "[-k keyfile] [-R lookup.c] [-K prefix] [-I] [-o file] [-j jobs] [-v] [-h] < keys\n"},
    };
    for (const auto &c : cases) {
        result r = run(HASHGEN, c.args, c.keys);
        EXPECT_EQ(r.status, c.status) << c.keys;
        EXPECT_EQ(r.err, c.err) << c.keys;
        EXPECT_EQ(r.out, "") << c.keys;
    }
}

// The pair named when a key is repeated beside its rearrangement: the
// equal keys without -m, the rearrangement at -m 1, where it conflicts.
TEST(messages, repeatedkeysnamed)
{
    result r = run(HASHGEN, {}, "ab\nba\nab\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hashgen: lines 1 and 3 hold the same key \"ab\": a repeated key conflicts at every maxlen\n");
    r = run(HASHGEN, {"-m", "1"}, "ab\nba\nxy\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hashgen: lines 1 and 2, \"ab\" and \"ba\", hold the same bytes in every group of 1: no "
                     "tables with maxlen 1 can tell them apart; choose another -m, or leave -m out\n");
}

// Input hygiene: a last line without its newline is a key, with a warning
// that the library's key lists need it; keys that end in a carriage return
// draw one warning for them all; a byte-order mark one of its own.
TEST(messages, keylinesandwarnings)
{
    auto unended = [](const char *line) {
        return std::string("hashgen: the last line, line ") + line +
               ", has no newline: it is a key here, but the run-time library's key lists need a newline after "
               "every key\n";
    };
    std::string bom = "hashgen: line 1 begins with a UTF-8 byte-order mark: its three bytes are kept as key bytes\n";
    struct {
        std::string keys;
        std::string err;
        const char *m;  // the key count in the header
    } cases[] = {
        {"abc\nlast", unended("2"), "2"},
        {"only", unended("1"), "1"},
        {"\xef\xbb\xbf" "abc\nd\n", bom, "2"},
        {"\xef\xbb\n\xef\xbb\xbf\n", "", "2"},
        {"a\r\nb\nc\r\n", "hashgen: 2 keys end in a carriage return, the first on line 1: the list may have CRLF "
                          "line ends; the carriage returns are kept as key bytes\n", "3"},
        {"a\nb\r", "hashgen: 1 key ends in a carriage return, the first on line 2: the list may have CRLF "
                   "line ends; the carriage returns are kept as key bytes\n" + unended("2"), "2"},
        {"\r\n", "hashgen: 1 key ends in a carriage return, the first on line 1: the list may have CRLF "
                 "line ends; the carriage returns are kept as key bytes\n", "1"},
        {"a\rb\n", "", "1"},
    };
    for (const auto &c : cases) {
        result r = run(hashgen, {"-r", "1"}, c.keys);
        EXPECT_EQ(r.status, 0) << c.keys;
        EXPECT_EQ(r.err, c.err) << c.keys;
        std::vector<std::string> head = splitlines(r.out);
        ASSERT_GT(head.size(), 3u);
        EXPECT_EQ(head[3], c.m) << c.keys;
    }
    // The last line without its newline is a key of the function.
    result a = run(hashgen, {"-r", "1"}, "abc\nlast"), b = run(hashgen, {"-r", "1"}, "abc\nlast\n");
    EXPECT_EQ(a.out, b.out);
}

// Memory that runs out ends the run with one fatal line and status 3,
// never a signal, wherever it runs out: the limits step across the need of
// a large class, whose search lists grow in the standard containers.
TEST(messages, memoryrunsout)
{
    if (memlimit(1) == 0)
        GTEST_SKIP() << "no memory limit under the sanitizers";
    std::string perms, p = "abcdefghi";
    for (int i = 0; i < 100000 && std::next_permutation(p.begin(), p.end()); i++)
        perms += p + "\n";
    std::set<int> seen;
    for (long kb = 8192; kb <= 16384; kb += 512) {
        result r = run(HASHGEN, {"-j", "1"}, perms, memlimit(kb << 10));
        seen.insert(r.status);
        ASSERT_TRUE(r.status == 0 || r.status == 3) << kb << " KB: " << r.status << " " << r.err;
        if (r.status == 3) {
            EXPECT_TRUE(r.err.starts_with("hashgen: ")) << r.err;
            EXPECT_NE(r.err.find(": check failed: "), std::string::npos) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
    // The limits reach below the run's need and above it.
    EXPECT_EQ(seen, (std::set<int>{0, 3}));
}

// Runs a shell command line with hashgen as $1.
result shell(const std::string &line, const std::string &input = "")
{
    return run("/bin/sh", {"-c", line, "sh", hashgen}, input);
}

// A failed write or read is fatal and says why.
TEST(messages, failuresarefatal)
{
    struct {
        const char *what, *line;
        std::string input, err;
    } cases[] = {
        {"hashgen to a full disk", "\"$1\" > /dev/full", "a\nb\n",
         "hashgen: flush (write): check failed: the output can be written (No space left on device); "
         "writing standard output\n"},
        {"hashgen's key table to a full disk", "\"$1\" -k /dev/full > /dev/null", "a\nb\n",
         "hashgen: flush (write): check failed: the output can be written (No space left on device); "
         "writing /dev/full\n"},
        {"hashgen's key table nowhere", "\"$1\" -k /nonexistent/keys.c > /dev/null", "a\nb\n",
         "hashgen: /nonexistent/keys.c: No such file or directory\n"},
        {"hashgen from a directory", "\"$1\" < /", "",
         "hashgen: loadkeys (keys): check failed: the input can be read (Is a directory); at line 1\n"},
    };
    for (const auto &c : cases) {
        result r = shell(std::string(c.line) + "; echo $? >&2", c.input);
        EXPECT_EQ(r.err, c.err + "3\n") << c.what;
    }
}

// The key table tells keys from other strings, and its arrays take the
// prefix, so that two functions fit in one program.
TEST(files, keytable)
{
    std::string dir = tempdir();
    std::vector<std::string> kw = {"if", "else", "while", "a\"q\\", "?\?=", "\r\t\177\200"};
    std::vector<std::string> an = {"cat", "dog", "emu", "yak"};
    result g1 = run(HASHGEN, {"-k", dir + "/kwkeys.c", "-K", "kw_"}, lines(kw));
    result g2 = run(HASHGEN, {"-d", "2", "-k", dir + "/ankeys.c", "-K", "an_"}, lines(an));
    ASSERT_EQ(g1.status, 0) << g1.err;
    ASSERT_EQ(g2.status, 0) << g2.err;
    result h1 = run(HASHOUT, {"-s", "-l"}, g1.out), h2 = run(HASHOUT, {"-s", "-l"}, g2.out);
    writefile(dir + "/kw.c", h1.out);
    writefile(dir + "/an.c", h2.out);
    writefile(dir + "/main.c", R"(#include <stdio.h>
#include <string.h>
int kwhash(const unsigned char *, int);
int anhash(const unsigned char *, int);
extern const char *const kw_keys[], *const an_keys[];
extern const int kw_keylen[], an_keylen[], kw_nkeys, an_nkeys;
static int member(int h, const char *const *keys, const int *keylen, const char *s, int len)
{
	return h >= 0 && len == keylen[h] && memcmp(keys[h], s, len) == 0 ? h : -1;
}
int main(void)
{
	char line[4097];
	printf("%d %d\n", kw_nkeys, an_nkeys);
	while (fgets(line, sizeof line, stdin)) {
		int len = (int)strcspn(line, "\n");
		line[len] = 0;
		printf("%d %d\n",
		       member(kwhash((const unsigned char *)line, len), kw_keys, kw_keylen, line, len),
		       member(anhash((const unsigned char *)line, len), an_keys, an_keylen, line, len));
	}
	return 0;
}
)");
    // Each function renamed where it is compiled.
    for (const char *f : {"kw", "an"}) {
        std::string c = dir + "/" + f + ".c", o = dir + "/" + f + ".o";
        result cc = run(CCOMPILER, {"-std=c89", "-pedantic", "-Wall", "-Werror", std::string("-Dhash=") + f + "hash",
                                    "-c", "-o", o, c},
                        "");
        ASSERT_EQ(cc.status, 0) << cc.err;
    }
    result cc = run(CCOMPILER, {"-std=c89", "-pedantic", "-Wall", "-Werror", "-o", dir + "/both", dir + "/kw.o",
                                dir + "/an.o", dir + "/kwkeys.c", dir + "/ankeys.c", dir + "/main.c"},
                    "");
    ASSERT_EQ(cc.status, 0) << cc.err;
    result r = run(dir + "/both", {}, lines(kw) + lines(an) + "els\nelse2\ncow\n\n");
    EXPECT_EQ(r.out, "6 4\n0 -1\n1 -1\n2 -1\n3 -1\n4 -1\n5 -1\n-1 0\n-1 1\n-1 2\n-1 3\n"
                     "-1 -1\n-1 -1\n-1 -1\n-1 -1\n");
}

TEST(files, keyfilereplacedwhole)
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

// Every output file is opened, and every option checked, before anything
// is written: a path that cannot be written leaves standard output empty.
TEST(files, outputsopenedfirst)
{
    std::string dir = tempdir();
    struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-k", "/nonexistent/k.c"}, "hashgen: /nonexistent/k.c: No such file or directory\n"},
        {{"-R", "/nonexistent/kw.c"}, "hashgen: /nonexistent/kw.c: No such file or directory\n"},
        {{"-R", dir + "/kw.c", "-k", "/nonexistent/k.c"}, "hashgen: /nonexistent/k.c: No such file or directory\n"},
        {{"-R", dir}, "hashgen: -R: '" + dir + "' is not a file name ending in .c, of letters, digits and ._-+\n"},
        {{"-R", dir + "/kw.c", "-o", "/nonexistent/d"}, "hashgen: /nonexistent/d: No such file or directory\n"},
    };
    for (const auto &c : cases) {
        result r = run(hashgen, c.args, "a\nb\n");
        EXPECT_NE(r.status, 0) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "") << c.err;
    }
    // A failed run removes what it opened: no empty file for a build to
    // take as made.
    auto exists = [](const std::string &path) { return run("/usr/bin/test", {"-e", path}, "").status == 0; };
    struct {
        std::vector<std::string> args;
        std::string keys;
        int status;
    } failed[] = {
        {{"-k", dir + "/a.c", "-R", "/nonexistent/kw.c"}, "a\nb\n", 3},
        {{"-k", dir + "/a.c", "-R", dir + "/r.c"}, "a\nb\na\n", 1},
        {{"-k", dir + "/a.c", "-R", dir + "/r.c", "-I"}, "a\nA\n", 1},
        {{"-k", dir + "/a.c", "-R", dir + "/r.c"}, std::string("a\nb\0\n", 5), 3},
        {{"-k", dir + "/a.c", "-o", dir + "/d"}, "a\nb\na\n", 1},
        {{"-R", dir + "/r.c", "-o", dir + "/d", "-m", "1"}, "ab\nba\n", 1},
    };
    for (const auto &f : failed) {
        result r = run(hashgen, f.args, f.keys);
        EXPECT_EQ(r.status, f.status) << r.err;
        for (const char *name : {"/a.c", "/r.c", "/r.h", "/d"})
            EXPECT_FALSE(exists(dir + name)) << name << " after " << r.err;
    }
    // A device is written to, never removed.
    result full = run(hashgen, {"-k", "/dev/full"}, "a\nb\n");
    EXPECT_EQ(full.status, 3) << full.err;
    EXPECT_EQ(run("/usr/bin/test", {"-c", "/dev/full"}, "").status, 0) << "/dev/full is gone";
    // The header beside the lookup file, which fails when it is a directory.
    run("/bin/mkdir", {dir + "/x.h"}, "");
    result r = run(hashgen, {"-R", dir + "/x.c"}, "a\nb\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "hashgen: " + dir + "/x.h: Is a directory\n");
    EXPECT_EQ(r.out, "");
}

// -o takes the description off standard output into its file, the same
// bytes; -R alone writes none, and with -o the same description beside
// the recogniser.
TEST(files, descriptionfile)
{
    std::string dir = tempdir(), keys = readfile(EXAMPLES "/keywords.txt");
    result plain = run(hashgen, {"-b"}, keys);
    ASSERT_EQ(plain.status, 0) << plain.err;
    struct {
        std::vector<std::string> args;
        bool described;
    } cases[] = {
        {{"-b", "-o", dir + "/d"}, true},
        {{"-b", "-R", dir + "/kw.c", "-o", dir + "/d"}, true},
        {{"-b", "-R", dir + "/kw.c"}, false},
    };
    for (const auto &c : cases) {
        run("/bin/rm", {"-f", dir + "/d"}, "");
        result r = run(hashgen, c.args, keys);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        if (c.described) {
            EXPECT_EQ(readfile(dir + "/d"), plain.out) << c.args.size();
        } else {
            EXPECT_NE(run("/usr/bin/test", {"-e", dir + "/d"}, "").status, 0);
        }
    }
}

}  // namespace
