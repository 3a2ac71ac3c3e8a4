// The path a user takes, from a key list to a compiled function: hashgen
// writes a description, hashout the C, and the compiled function must give
// every key its own index, for two and three tables, under every option set
// and both encodings; with -s, keys outside the generated ranges give -1.
// Then hashgen's refusals, errors and key table.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "run.h"

namespace {

// Runs hashgen, hashout and the C compiler as programs and judges them by exit status, standard
// output and standard error. The key lists become parameter cases, each paired with a number of
// tables, and one test body takes every case through generation, emission, compilation and lookup.
// The other tests call hashgen directly and read its text description by line position, so they
// depend on the order of the header: the flag is at index 0, maxlen at 5 and the seed at 13.
// Random keys come from fixed seeds, so a failure can be repeated.
struct keylist {
    const char *name;
    std::vector<std::string> keys;
};

// A file that cannot be opened gives an empty list, not an error; the dictwords case relies on
// this to notice that the dictionary is missing. Binary mode and getline drop only the newline, so
// a carriage return stays part of the key.
std::vector<std::string> readlines(const std::string &path)
{
    std::vector<std::string> v;
    std::ifstream f(path, std::ios::binary);
    for (std::string line; std::getline(f, line);)
        v.push_back(line);
    return v;
}

// The keys are distinct and in the order drawn, with lengths from minlen to maxlen inclusive. The
// alphabet and the lengths must allow at least count different strings, or the loop does not end:
// "xyz" with lengths 1 to 5 allows 3 + 9 + 27 + 81 + 243 = 363, enough for 50.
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
        // The set only detects repeats; the vector keeps the order, which matters because a key's
        // position is the index its function must return.
        if (seen.insert(k).second)
            keys.push_back(k);
    }
    return keys;
}

const char dictpath[] = "/usr/share/dict/words";

// The first count lines of a text description: the flag and the header.
std::vector<std::string> firstlines(const std::string &text, size_t count)
{
    // Only lines ended by a newline count, so a short text gives fewer than count lines. Callers
    // check the size before they index the result.
    std::vector<std::string> v;
    for (size_t at = 0, nl; v.size() < count && (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        v.push_back(text.substr(at, nl - at));
    return v;
}

// List names go into the names of the gtest cases, so they must be unique and hold only letters
// and digits.
std::vector<keylist> keylists()
{
    // Takes every seventh byte from 0x80 to 0xfe, 19 in all, so that keys hold bytes that are
    // negative where char is signed.
    std::string high;
    for (int b = 0x80; b < 0x100; b += 7)
        high += static_cast<char>(b);
    std::vector<std::string> withempty = randomkeys(50, "xyz", 1, 5, 7);
    // The empty key goes in at index 20, amid the others, so its expected value is 20 and cannot
    // be mistaken for a default of 0 or for the -1 of a refused string.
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

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// generatecase; without it a failing case would be shown as raw bytes.
void PrintTo(const generatecase &c, std::ostream *os)
{
    *os << c.list.name << " d" << c.d;
}

class generated : public testing::TestWithParam<generatecase> {};

TEST_P(generated, everykeyitsindex)
{
    const keylist &list = GetParam().list;
    if (std::string(list.name) == "dictwords" && list.keys.empty())
        SKIPORFAIL(std::string(dictpath) + " is missing (Debian package wamerican)");
    int d = GetParam().d;
    std::string dir = tempdir(), keys = lines(list.keys);

    // Strings outside the generated ranges: one too long, and one with a
    // byte past the largest in any key.
    size_t longest = 0;
    // Stays 0 when the list has no keys or only the empty one; pastrange is then the single byte 1
    // and toolong is "a". For the one key "solo" they are "t" and "aaaaa".
    unsigned char top = 0;
    for (const auto &k : list.keys) {
        longest = std::max(longest, k.size());
        for (unsigned char c : k)
            top = std::max(top, c);
    }
    std::string toolong(longest + 1, 'a');
    // Left empty when no larger byte exists (top is 0xff) or when the next one would be a newline,
    // which ends a line; the strict check below then leaves this probe out.
    std::string pastrange = top < 0xff && top + 1 != '\n' ? std::string(1, static_cast<char>(top + 1)) : "";

    // Each option set gets its own seed, 1 to 8, so the eight rounds also try different draws of
    // the tables.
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
        // Counting the newlines makes any further message fail the test, even one beside the
        // expected warning.
        ASSERT_EQ(std::count(gen.err.begin(), gen.err.end(), '\n'), cr ? 1 : 0) << gen.err;
        result h = run(HASHOUT, o.args, gen.out);
        ASSERT_EQ(h.status, 0) << h.err;
        std::string src = dir + "/hash.c", exe = dir + "/lookup";
        writefile(src, h.out);
        result cc = compilelookup(src, o.withlen, exe);
        ASSERT_EQ(cc.status, 0) << cc.err;
        std::vector<long> got = lookup(exe, list.keys);
        // Must hold before the loop, which indexes list.keys by positions in got.
        ASSERT_EQ(got.size(), list.keys.size());
        for (size_t i = 0; i < got.size(); i++)
            ASSERT_EQ(got[i], static_cast<long>(i)) << list.name << " key " << i << " options " << bits;
        // A string that is not a key may still hash to some index; -1 is promised only outside the
        // ranges. With no keys at all even the empty string is outside, while in other lists it
        // may be a key or within the range of lengths. The byte past the largest is expected to
        // fail only when o.narrow is set.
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

// The lists are built while gtest sets up the cases, before any test body runs, so a missing
// dictionary still yields its two cases and is dealt with inside the test.
std::vector<generatecase> cases()
{
    std::vector<generatecase> v;
    for (const keylist &k : keylists())
        for (int d : {2, 3})
            v.push_back({k, d});
    return v;
}

// Gives names such as keywords_d2; gtest accepts only letters, digits and underscores here.
INSTANTIATE_TEST_SUITE_P(lists, generated, testing::ValuesIn(cases()), [](const auto &info) {
    return std::string(info.param.list.name) + "_d" + std::to_string(info.param.d);
});

// The header tells the truth about the keys and the run.
TEST(hashgen, header)
{
    result r = run(HASHGEN, {"-r", "42", "-d", "2"}, "cat\ndog\nemu\nyak\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> v = firstlines(r.out, 14);
    ASSERT_EQ(v.size(), 14u);
    int n = std::stoi(v[2]);
    EXPECT_EQ(n, 11);  // ceil(2.09 * 4) + 2
    // v[4] and v[11] stand for themselves, so the comparison passes over them; the ratio and the
    // number of tries are checked on their own below. The 3 and 3 are the key lengths, 97 and 121
    // the smallest and largest bytes, 'a' and 'y'.
    std::vector<std::string> want = {"0", "2", "11", "4", v[4], "1", "3", "3", "97", "121", "1", v[11], "1", "42"};
    EXPECT_EQ(v, want);
    EXPECT_DOUBLE_EQ(std::stod(v[4]), 11.0 / 4);
    EXPECT_GE(std::stoi(v[11]), 1);
}

TEST(hashgen, sameseedsamebytes)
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

// maxlen: the smallest without a conflict, scanning up, though conflicts
// are not monotone in it.
TEST(hashgen, automaxlen)
{
    // Two keys conflict at maxlen L when each group of positions equal modulo L holds the same
    // bytes in both. For abcde and ebcda, L = 2 gives {a,c,e} and {b,d} for both, but L = 3 gives
    // {a,d} against {e,d} in the first group, so the answer is 3.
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

// Memory that runs out ends the run with one fatal line and status 3,
// never a signal, wherever it runs out: the limits step across the need of
// a large class, whose search lists grow in the standard containers.
TEST(hashgen, memoryrunsout)
{
    // A limit of 0 from memlimit means that none can be set, and the test would then have nothing
    // to observe.
    if (memlimit(1) == 0)
        GTEST_SKIP() << "no memory limit under the sanitizers";
    std::string perms, p = "abcdefghi";
    // Every key is a rearrangement of the same nine letters, so at maxlen 1 all 100000 fall into a
    // single class.
    for (int i = 0; i < 100000 && std::next_permutation(p.begin(), p.end()); i++)
        perms += p + "\n";
    std::set<int> seen;
    // Goes from 8 MB to 16 MB in 17 steps; the shift turns kilobytes into bytes. If hashgen's need
    // moves out of this span, the last check of the test fails and the bounds have to move with
    // it.
    for (long kb = 8192; kb <= 16384; kb += 512) {
        result r = run(HASHGEN, {"-j", "1"}, perms, memlimit(kb << 10));
        seen.insert(r.status);
        ASSERT_TRUE(r.status == 0 || r.status == 3) << kb << " KB: " << r.status << " " << r.err;
        if (r.status == 3) {
            EXPECT_TRUE(r.err.starts_with("hashgen: ")) << r.err;
            EXPECT_NE(r.err.find(": check failed: "), std::string::npos) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            // A run that fails must leave no part of a description behind.
            EXPECT_EQ(r.out, "");
        }
    }
    // The limits reach below the run's need and above it.
    EXPECT_EQ(seen, (std::set<int>{0, 3}));
}

TEST(hashgen, refusals)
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

// The key table tells keys from other strings, and its arrays take the
// prefix, so that two functions fit in one program.
TEST(hashgen, keytable)
{
    std::string dir = tempdir();
    // Keys that a C string literal must escape: a quote, a backslash, control and high bytes, and
    // a trigraph, which the table's compilation as C89 would otherwise turn into another
    // character.
    std::vector<std::string> kw = {"if", "else", "while", "a\"q\\", "?\?=", "\r\t\177\200"};
    std::vector<std::string> an = {"cat", "dog", "emu", "yak"};
    result g1 = run(HASHGEN, {"-k", dir + "/kwkeys.c", "-K", "kw_"}, lines(kw));
    result g2 = run(HASHGEN, {"-d", "2", "-k", dir + "/ankeys.c", "-K", "an_"}, lines(an));
    ASSERT_EQ(g1.status, 0) << g1.err;
    ASSERT_EQ(g2.status, 0) << g2.err;
    // With -l the function takes the length as its second argument, as the declarations in main.c
    // expect; -s gives the -1 that member tests for.
    result h1 = run(HASHOUT, {"-s", "-l"}, g1.out), h2 = run(HASHOUT, {"-s", "-l"}, g2.out);
    writefile(dir + "/kw.c", h1.out);
    writefile(dir + "/an.c", h2.out);
    // member looks at h first, so -1 never indexes the arrays, and then compares length and bytes,
    // since a string that is no key can still get a valid index.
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
        // Both sources define a function called hash; the macro makes them kwhash and anhash,
        // without which the two objects would clash at the link.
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
    // The first line holds the two key counts. Then each input line prints its index in either
    // table: six keywords, four animals, and four strings in neither, among them the near misses
    // els and else2 and the empty line.
    EXPECT_EQ(r.out, "6 4\n0 -1\n1 -1\n2 -1\n3 -1\n4 -1\n5 -1\n-1 0\n-1 1\n-1 2\n-1 3\n"
                     "-1 -1\n-1 -1\n-1 -1\n-1 -1\n");
}

}  // namespace
