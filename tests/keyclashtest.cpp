// keyclash: the arena, the key set, the checked allocators, the command
// line and its outcomes, and the check against a brute-force search.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "arena.h"
#include "keyclash.h"
#include "keys.h"
#include "misc.h"
#include "run.h"

namespace {

const std::string prog = KEYCLASH;

TEST(arena, adjacentranges)
{
    arena *a = arenanew();
    EXPECT_EQ(a->newest, nullptr);
    unsigned char *p = arenaalloc(a, 5), *q = arenaalloc(a, 7);
    EXPECT_EQ(q, p + 5);
    EXPECT_EQ(p, a->newest + sizeof(arena));
    arenafree(a);
}

TEST(arena, newblockwhenfull)
{
    arena *a = arenanew();
    unsigned char *first = arenaalloc(a, 100);
    std::fill(first, first + 100, 'x');
    unsigned char *block = a->newest;
    size_t rest = static_cast<size_t>(a->end - a->next);
    EXPECT_EQ(rest, arenablock - sizeof(arena) - 100);
    // more than the rest: a new block, the old tail abandoned
    unsigned char *big = arenaalloc(a, rest + 1);
    EXPECT_NE(a->newest, block);
    EXPECT_EQ(big, a->newest + sizeof(arena));
    arena link;
    std::memcpy(&link, a->newest, sizeof link);
    EXPECT_EQ(link.newest, block);
    EXPECT_EQ(std::count(first, first + 100, 'x'), 100);
    arenafree(a);
}

TEST(arena, exactfitthennewblock)
{
    arena *a = arenanew();
    arenaalloc(a, 1);
    unsigned char *block = a->newest;
    size_t rest = static_cast<size_t>(a->end - a->next);
    unsigned char *p = arenaalloc(a, rest);
    EXPECT_EQ(a->newest, block);
    EXPECT_EQ(p + rest, block + arenablock);
    arenaalloc(a, 1);
    EXPECT_NE(a->newest, block);
    arenafree(a);
}

TEST(arena, requestlargerthanablock)
{
    arena *a = arenanew();
    unsigned char *p = arenaalloc(a, 3 * arenablock);
    std::fill(p, p + 3 * arenablock, 'y');
    unsigned char *q = arenaalloc(a, 10);
    EXPECT_TRUE(q < p || q >= p + 3 * arenablock);
    arenafree(a);
}

// In a death test's child: a fatal check leaves at once, without the exit
// handlers that would remove the parent's temporary files.
void leaveatonce()
{
    fatalhook = [] { std::_Exit(fatalstatus); };
}

// The keys of text, read hashgen's way when mode is not null.
keyset *loadkeys(const std::string &text, keyload *mode = nullptr)
{
    FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    if (text.empty())
        f = std::fopen("/dev/null", "r");
    keyset *ks = newkeys();
    ::loadkeys(ks, f, mode);
    std::fclose(f);
    return ks;
}

std::vector<std::string> keysof(const keyset *ks)
{
    std::vector<std::string> v;
    for (unsigned char **p = ks->first; p < ks->last; p++)
        v.emplace_back(reinterpret_cast<const char *>(*p));
    return v;
}

TEST(keys, lengthsandorder)
{
    keyset *ks = loadkeys("abc\n\nab\n");
    EXPECT_EQ(keysof(ks), (std::vector<std::string>{"abc", "", "ab"}));
    EXPECT_EQ(ks->longest, 3);
    freekeys(ks);

    ks = loadkeys("");
    EXPECT_EQ(keycount(ks), 0u);
    EXPECT_EQ(ks->first, nullptr);
    EXPECT_EQ(ks->longest, 0);
    freekeys(ks);
    freekeys(nullptr);

    // CR and bytes above 0x7f are key bytes; repeated lines stay apart.
    ks = loadkeys("ab\r\n\xff\x80\nab\r\n");
    EXPECT_EQ(keysof(ks), (std::vector<std::string>{"ab\r", "\xff\x80", "ab\r"}));
    freekeys(ks);
}

TEST(keys, growth)
{
    std::string text;
    for (int i = 0; i < 33; i++)
        text += "key" + std::to_string(i) + "\n";
    keyset *ks = loadkeys(text.substr(0, text.size() - 6));  // 32 keys
    EXPECT_EQ(ks->limit - ks->first, 32);
    freekeys(ks);
    ks = loadkeys(text);
    EXPECT_EQ(keycount(ks), 33u);
    EXPECT_EQ(ks->limit - ks->first, 64);
    EXPECT_EQ(keysof(ks)[32], "key32");
    freekeys(ks);

    // The texts stay where they are when the array grows.
    ks = newkeys();
    std::vector<const unsigned char *> before;
    for (int i = 0; i < 33; i++) {
        std::string line = "key" + std::to_string(i) + "\n";
        savekey(ks, reinterpret_cast<unsigned char *>(line.data()), line.size());
        if (i < 32)
            before.push_back(ks->first[i]);
    }
    for (size_t i = 0; i < before.size(); i++) {
        EXPECT_EQ(ks->first[i], before[i]);
        EXPECT_EQ(reinterpret_cast<const char *>(ks->first[i]), "key" + std::to_string(i));
    }
    freekeys(ks);
}

// An allocation that fails while the keys are read names the line.
TEST(keys, failedallocationnamestheline)
{
    if (memlimit(1) == 0)
        GTEST_SKIP() << "no memory limit under the sanitizers";
    std::string text;
    for (int i = 0; i < 4000000; i++)
        text += "k\n";
    result r = run(prog, {"-m", "2"}, text, memlimit(24L << 20));
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(r.err.starts_with("keyclash: x")) << r.err;
    EXPECT_NE(r.err.find(" (misc): check failed: the result is non-null or the "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; at line "), std::string::npos) << r.err;
}

// A first line too long in an input larger than the reader's block: the
// fault at line 1, at once.
TEST(keys, longfirstlineinalargeinput)
{
    std::string text(5000, 'x');
    text += "\n";
    while (text.size() < (3u << 20))
        text += "key\n";
    result r = run("/usr/bin/timeout", {"20", prog, "-m", "2"}, text);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "keyclash: savekey (keys): check failed: the line ends at its newline; at line 1\n");
}

// Lines across the reader's block boundaries, and the longest keys.
TEST(keys, longlines)
{
    std::string text;
    std::vector<std::string> want;
    for (int i = 0; i < 600; i++) {
        want.push_back(std::string(static_cast<size_t>(i * 37 % 4096 == 4095 ? 4095 : i * 37 % 4095), 'a' + i % 26));
        text += want.back() + "\n";
    }
    want.push_back(std::string(4095, 'z'));
    text += want.back() + "\n";
    keyset *ks = loadkeys(text);
    EXPECT_EQ(keysof(ks), want);
    EXPECT_EQ(ks->longest, 4095);
    freekeys(ks);
}

// Lines of "k" up to byte 262140, then a line of len bytes across the
// reader's 256 KiB block boundary with a NUL at byte nulat of the input, on
// either side of the boundary.
std::string nulacross(size_t nulat, size_t len = 10)
{
    std::string s;
    while (s.size() < 262140)
        s += "k\n";
    std::string line = std::string("abcdefghijklmnopqrstuvwxyz").substr(0, len);
    line[nulat - s.size()] = '\0';
    return s + line + "\n";
}

// hashgen's way: a last line without its newline is a key, and a NUL in it
// is refused as in any other line, on either side of a block boundary.
TEST(keys, hashgensway)
{
    keyload mode{};
    keyset *ks = loadkeys("ab\ncd\r\nef", &mode);
    EXPECT_EQ(keysof(ks), (std::vector<std::string>{"ab", "cd\r", "ef"}));
    EXPECT_EQ(mode.crkeys, 1u);
    EXPECT_EQ(mode.crline, 2u);
    EXPECT_TRUE(mode.unended);
    freekeys(ks);
    keyload ended{};
    freekeys(loadkeys("ab\ncd\n", &ended));
    EXPECT_FALSE(ended.unended);

    auto unended = [](std::string s) {
        s.pop_back();
        return s;
    };
    const std::pair<std::string, const char *> refused[] = {
        {std::string("ab\nc\0d", 6), "2"},
        {std::string("c\0d", 3), "1"},
        {std::string("ab\ncd\0", 6), "2"},
        {unended(nulacross(262146)), "131071"},
        {unended(nulacross(262151, 14)), "131071"},
    };
    progname = "keyclash";
    for (const auto &[text, line] : refused)
        EXPECT_EXIT((leaveatonce(), loadkeys(text, &mode)), testing::ExitedWithCode(fatalstatus),
                    std::string("(^|\n)keyclash: savekey \\(keys\\): check failed: the line holds no NUL byte; at line ") +
                        line + "\n$")
            << text.size() << " bytes, line " << line;
}

TEST(misc, emptyrequests)
{
    void *p = xmalloc(0);
    release(p);
    p = xcalloc(0, 16);
    release(p);
    p = xrealloc(nullptr, 0);
    release(p);
    release(nullptr);
    auto *q = static_cast<int *>(xcalloc(4, sizeof(int)));
    EXPECT_EQ(q[0] | q[1] | q[2] | q[3], 0);
    q = static_cast<int *>(xrealloc(q, 400 * sizeof(int)));
    EXPECT_EQ(q[3], 0);
    release(q);
}

TEST(misc, failedallocationisfatal)
{
    progname = "keyclash";
    EXPECT_EXIT((leaveatonce(), xmalloc(SIZE_MAX / 2)), testing::ExitedWithCode(fatalstatus),
                "(^|\n)keyclash: xmalloc \\(misc\\): check failed: the result is non-null or the size is 0\n$");
    EXPECT_EXIT((leaveatonce(), xcalloc(SIZE_MAX / 2, 4)), testing::ExitedWithCode(fatalstatus),
                "(^|\n)keyclash: xcalloc \\(misc\\): check failed: the result is non-null or the count is 0\n$");
    EXPECT_EXIT((leaveatonce(), xrealloc(nullptr, SIZE_MAX / 2)), testing::ExitedWithCode(fatalstatus),
                "(^|\n)keyclash: xrealloc \\(misc\\): check failed: the result is non-null or the size is 0\n$");
}

TEST(readm, asatoi)
{
    const std::pair<const char *, int32_t> cases[] = {
        {"3", 3}, {"3x", 3}, {"  \t+12", 12}, {"-3", -3}, {"abc", 0}, {"", 0},
        {"x3", 0}, {"- 3", 0}, {"007", 7},
        {"2147483647", INT_MAX}, {"2147483648", INT_MAX}, {"99999999999", INT_MAX},
        {"-2147483648", INT_MIN}, {"-99999999999999999999999", INT_MIN},
    };
    for (const auto &[text, want] : cases)
        EXPECT_EQ(readm(text), want) << text;
}

struct runcase {
    const char *what;
    std::vector<std::string> args;
    std::string in;
    int status;
    std::string err;
};

const std::string usage = "usage: keyclash -m maxlen\n";

std::vector<runcase> runcases()
{
    // 71 key bytes, all different, and the same with the first and last
    // swapped: past the 64 groups whose hash words are in one table.
    std::string wide, swapped;
    for (int i = 0; i < 71; i++)
        wide += static_cast<char>('!' + i);
    swapped = wide;
    std::swap(swapped.front(), swapped.back());
    return {
        {"empty input", {"-m", "3"}, "", 0, ""},
        {"distinct keys", {"-m", "2"}, lines({"ab", "ba", "abc", ""}), 0, ""},
        {"identical at 3 and 7", {"-m", "5"}, lines({"a", "b", "dup", "c", "d", "e", "dup", "f"}), 1,
         "keyclash: 3 7 conflict\n"},
        {"two empty lines, m 1", {"-m", "1"}, "\n\n", 1, "keyclash: 1 2 conflict\n"},
        {"two empty lines, m 9", {"-m9"}, "x\n\n\n", 1, "keyclash: 2 3 conflict\n"},
        {"anagrams at m 1", {"-m", "1"}, lines({"abc", "cab"}), 1, "keyclash: 1 2 conflict\n"},
        {"ab and ba at m 2", {"-m", "2"}, lines({"ab", "ba"}), 0, ""},
        {"abcd and cbad at m 2", {"-m", "2"}, lines({"x", "abcd", "cbad"}), 1,
         "keyclash: 2 3 conflict\n"},
        {"m past every key", {"-m", "100"}, lines({"abc", "cba", "bca"}), 0, ""},
        {"m past every key, same keys", {"-m", "100"}, lines({"abc", "cba", "abc"}), 1,
         "keyclash: 1 3 conflict\n"},
        {"m 2147483647", {"-m", "2147483647"}, lines({"q", "q"}), 1, "keyclash: 1 2 conflict\n"},
        {"m 99999999999", {"-m", "99999999999"}, lines({"qr", "rq", "qr"}), 1,
         "keyclash: 1 3 conflict\n"},
        {"m 3x is 3", {"-m", "3x"}, lines({"abcd", "dbca"}), 1, "keyclash: 1 2 conflict\n"},
        {"later -m wins", {"-m", "1", "-m", "2"}, lines({"ab", "ba"}), 0, ""},
        // Several conflicts: one line, the pair whose groups sort first.
        {"several conflicts", {"-m", "1"}, lines({"zy", "ba", "yz", "ab", "ab"}), 1,
         "keyclash: 2 4 conflict\n"},
        // Bytes compare unsigned: 0x80 sorts after every ASCII byte.
        {"unsigned bytes", {"-m", "1"}, lines({"\x80", "z", "\x80", "z"}), 1,
         "keyclash: 2 4 conflict\n"},
        // Groups over 32 bytes are sorted by counting, up to byte 255.
        {"byte 255 in a group of 33", {"-m", "1"}, lines({"\xff" + std::string(32, 'a'), std::string(32, 'a') + "\xff"}),
         1, "keyclash: 1 2 conflict\n"},
        {"byte 0x80 in a group of 33", {"-m", "1"}, lines({"\x80" + std::string(32, 'a'), std::string(32, 'a') + "\x80"}),
         1, "keyclash: 1 2 conflict\n"},
        {"CR is a key byte", {"-m", "4"}, "ab\r\nab\n", 0, ""},
        {"CR LF keys", {"-m", "4"}, "ab\r\nab\nab\r\n", 1, "keyclash: 1 3 conflict\n"},
        {"no -m", {}, "a\na\n", 2, usage},
        {"-m 0", {"-m", "0"}, "a\na\n", 2, usage},
        {"-m -3", {"-m", "-3"}, "a\na\n", 2, usage},
        {"-m abc", {"-m", "abc"}, "a\na\n", 2, usage},
        {"-m far below the int range", {"-m", "-99999999999"}, "a\na\n", 2, usage},
        {"operand", {"-m", "3", "file"}, "a\na\n", 2, usage},
        {"operand first", {"file", "-m", "3"}, "a\na\n", 2, usage},
        {"double dash then operand", {"-m", "3", "--", "x"}, "a\na\n", 2, usage},
        {"double dash", {"-m", "3", "--"}, "a\na\n", 1, "keyclash: 1 2 conflict\n"},
        {"last line without newline", {"-m", "3"}, "a\nb\nc", 3,
         "keyclash: savekey (keys): check failed: the line ends at its newline; at line 3\n"},
        {"only line without newline", {"-m", "3"}, "a", 3,
         "keyclash: savekey (keys): check failed: the line ends at its newline; at line 1\n"},
        {"NUL in a line", {"-m", "3"}, std::string("a\nb\0c\nb\n", 7), 3,
         "keyclash: savekey (keys): check failed: the line ends at its newline; at line 2\n"},
        {"NUL before a block boundary, in a line across it", {"-m", "3"}, nulacross(262142), 3,
         "keyclash: savekey (keys): check failed: the line ends at its newline; at line 131071\n"},
        {"NUL after a block boundary, in a line across it", {"-m", "3"}, nulacross(262146), 3,
         "keyclash: savekey (keys): check failed: the line ends at its newline; at line 131071\n"},
        // The block after the boundary holds 11 bytes, and the NUL lies
        // further than that into the buffer, past the line's first part.
        {"NUL late in a line across a block boundary", {"-m", "3"}, nulacross(262151, 14), 3,
         "keyclash: savekey (keys): check failed: the line ends at its newline; at line 131071\n"},
        {"71 groups", {"-m", "100"}, lines({wide, swapped}), 0, ""},
        {"70 groups, the swapped bytes in one", {"-m", "70"}, lines({wide, swapped}), 1, "keyclash: 1 2 conflict\n"},
        {"key of 4095 bytes", {"-m", "3"}, lines({std::string(4095, 'k'), std::string(4095, 'k')}), 1,
         "keyclash: 1 2 conflict\n"},
        {"key of 4096 bytes", {"-m", "3"}, lines({"a", "a", std::string(4096, 'k')}), 3,
         "keyclash: savekey (keys): check failed: the line ends at its newline; at line 3\n"},
    };
}

TEST(commandline, outcomes)
{
    for (const auto &c : runcases()) {
        result r = run(prog, c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

TEST(commandline, platformcomplaint)
{
    for (const auto &args : std::vector<std::vector<std::string>>{{"-x"}, {"-m"}, {"-m", "2", "-q"}}) {
        result r = run(prog, args, "a\na\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.ends_with("\n" + usage)) << r.err;
        EXPECT_NE(r.err.find("option"), std::string::npos) << r.err;
    }
}

// The reported pair, found the slow way: the class of keys with equal groups
// whose groups sort first, and its two first lines.
clash bruteforce(const std::vector<std::string> &keys, int m)
{
    // Each key's groups, each sorted, one after another with a NUL between
    // them: keys hold no NUL, so one comparison of these strings (unsigned
    // bytes, a prefix first) orders keys group by group.  Sorted with their
    // lines, a class's keys lie together in input order.
    std::vector<std::pair<std::string, int>> dealt;
    for (size_t i = 0; i < keys.size(); i++) {
        std::string d;
        size_t groups = std::min(keys[i].size(), static_cast<size_t>(m));
        for (size_t j = 0; j < groups; j++) {
            std::string g;
            for (size_t p = j; p < keys[i].size(); p += static_cast<size_t>(m))
                g += keys[i][p];
            std::sort(g.begin(), g.end(),
                      [](char a, char b) { return static_cast<unsigned char>(a) < static_cast<unsigned char>(b); });
            d += (j > 0 ? std::string(1, '\0') : "") + g;
        }
        dealt.emplace_back(d, static_cast<int>(i) + 1);
    }
    std::sort(dealt.begin(), dealt.end());
    for (size_t k = 1; k < dealt.size(); k++)
        if (dealt[k].first == dealt[k - 1].first)
            return {true, dealt[k - 1].second, dealt[k].second};
    return {false, 0, 0};
}

// The check's outcome on keys against the brute force's; true when they
// agree.
::testing::AssertionResult sameasbruteforce(const std::vector<std::string> &keys, int m)
{
    std::string text;
    for (const auto &k : keys)
        text += k + "\n";
    keyset *ks = loadkeys(text);
    clash got = findclash(ks, m), want = bruteforce(keys, m);
    freekeys(ks);
    if (got.found == want.found && got.first == want.first && got.second == want.second)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got.found << " " << got.first << " " << got.second
                                         << ", want " << want.found << " " << want.first << " " << want.second;
}

TEST(check, matchesbruteforce)
{
    std::mt19937 rng(4242);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const std::string alphabets[] = {"ab", "abc", "a\xe9\x80z", "\x01\x7f\x80\xff"};
    int found = 0;
    for (int round = 0; round < 3000; round++) {
        const std::string &alpha = alphabets[round % 4];
        int m = pick(1, 6);
        int count = pick(0, round % 3 == 0 ? 40 : 8);
        std::vector<std::string> keys;
        std::string text;
        for (int k = 0; k < count; k++) {
            std::string key;
            for (int len = pick(0, 9); len > 0; len--)
                key += alpha[static_cast<size_t>(pick(0, static_cast<int>(alpha.size()) - 1))];
            keys.push_back(key);
            text += key + "\n";
        }
        keyset *ks = loadkeys(text);
        clash got = findclash(ks, m), want = bruteforce(keys, m);
        freekeys(ks);
        ASSERT_EQ(got.found, want.found) << "round " << round;
        if (want.found) {
            found++;
            ASSERT_EQ(got.first, want.first) << "round " << round;
            ASSERT_EQ(got.second, want.second) << "round " << round;
        }
    }
    // both outcomes were exercised
    EXPECT_GT(found, 100);
    EXPECT_LT(found, 2900);
}

// The hard shapes at a small size: short keys with many repeats, a small
// alphabet at maxlen near the key length, many copies of one line, long
// copies past the hash's table of groups, classes that grow a part's
// table while they come, and runs of equal keys among their rearrangements.
TEST(check, hardshapes)
{
    std::mt19937 rng(31337);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::string longkey;
    for (int p = 0; p < 700; p++)
        longkey += static_cast<char>(200 - p / 128 % 60);
    for (int round = 0; round < 400; round++) {
        int shape = round % 6, m = 1;
        std::vector<std::string> keys;
        int count = pick(2, 300);
        for (int k = 0; k < count; k++) {
            std::string key;
            if (shape == 0) {  // length 0 to 3, a quarter empty
                for (int len = pick(0, 3); len > 0; len--)
                    key += static_cast<char>('a' + pick(0, 3));
                m = pick(1, 4);
            } else if (shape == 1) {  // four letters, length 0 to 40
                for (int len = pick(0, 40); len > 0; len--)
                    key += "acgt"[pick(0, 3)];
                m = pick(39, 41);
            } else if (shape == 2) {  // one line, and now and then another
                key = pick(0, 20) ? "the same line" : "the same lien";
                m = pick(1, 16);
            } else if (shape == 3) {  // long copies, groups past 64
                key = pick(0, 10) ? longkey : std::string(longkey.rbegin(), longkey.rend());
                m = pick(100, 130);
            } else if (shape == 4) {  // many small classes of rearranged keys in one part's table
                std::string base = "abcdef";
                std::shuffle(base.begin(), base.end(), rng);
                key = base.substr(0, static_cast<size_t>(pick(3, 6)));
                m = pick(1, 3);
            } else {  // runs of one to four equal keys, each a rearrangement of abca
                key = "abca";
                std::shuffle(key.begin(), key.end(), rng);
                m = pick(1, 3);
                for (int run = pick(0, 3); run > 0; run--)
                    keys.push_back(key);
            }
            keys.push_back(key);
        }
        ASSERT_TRUE(sameasbruteforce(keys, m)) << "round " << round;
    }
}

// Tags of a few bits, so that keys of different classes meet in the table
// and are compared in full: the same outcomes, in one table and in parts.
TEST(check, fewtagbits)
{
    std::mt19937 rng(8086);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    checktuning saved = tuning;
    for (int round = 0; round < 300; round++) {
        tuning.tagmask = round % 2 ? 0x6u : 0x80000002u;
        tuning.slotcap = round % 3 ? saved.slotcap : 16;
        int m = pick(1, 5), len = pick(2, 40);
        std::vector<std::string> keys;
        std::string base;
        for (int k = 0; k < len; k++)
            base += "abcde"[pick(0, 4)];
        // Rearrangements of one key: each swap keeps its groups or not.
        for (int k = pick(2, 200); k > 0; k--) {
            std::string key = base;
            for (int s = pick(0, 3); s > 0; s--)
                std::swap(key[static_cast<size_t>(pick(0, len - 1))], key[static_cast<size_t>(pick(0, len - 1))]);
            if (pick(0, 9) == 0)
                key.resize(static_cast<size_t>(pick(0, len)));
            keys.push_back(key);
        }
        EXPECT_TRUE(sameasbruteforce(keys, m)) << "round " << round;
    }
    tuning = saved;
}

// Class tables that start small and grow while the classes come: the
// outcome stays the same.
TEST(check, growingtables)
{
    std::mt19937 rng(5150);
    checktuning saved = tuning;
    tuning.slotcap = 16;
    for (int round = 0; round < 200; round++) {
        std::vector<std::string> keys;
        int m = static_cast<int>(rng() % 4) + 1;
        for (int k = static_cast<int>(rng() % 400); k > 0; k--) {
            std::string key;
            for (int len = static_cast<int>(rng() % 6); len > 0; len--)
                key += "abcd"[rng() % 4];
            keys.push_back(key);
        }
        EXPECT_TRUE(sameasbruteforce(keys, m)) << "round " << round;
    }
    // Classes that outgrow the one table only at the list's end: a few
    // classes cycled, then new keys, some of them rearranged.
    for (int round = 0; round < 50; round++) {
        std::vector<std::string> keys;
        int m = round % 3 + 1, cycled = 300 + round * 7;
        for (int k = 0; k < cycled; k++)
            keys.push_back(std::string(1, "abcdefgh"[k % 8]) + "xy");
        for (int k = 0; k < 20 + round % 5; k++)
            keys.push_back("q" + std::to_string(k * 37 % 100) + std::string(static_cast<size_t>(k % 3), 'z'));
        keys.push_back(round % 2 ? "yqx" : "qyx");
        EXPECT_TRUE(sameasbruteforce(keys, m)) << "tail round " << round;
    }
    tuning = saved;
}

// Enough keys that the check splits them into parts by hash: the pair it
// reports must still be the first in the order of all keys.
TEST(check, manyparts)
{
    std::mt19937 rng(777);
    std::vector<std::string> keys;
    std::string text;
    for (int i = 0; i < 200000; i++) {
        std::string k;
        for (int len = 6 + static_cast<int>(rng() % 8); len > 0; len--)
            k += "abcdefgh"[rng() % 8];
        keys.push_back(k);
        text += k + "\n";
    }
    keyset *ks = loadkeys(text);
    for (int m : {1, 4, 9, 100}) {
        tuning.scanned = 0;
        clash got = findclash(ks, m), want = bruteforce(keys, m);
        // Every key's entry scanned once, and no more.
        EXPECT_EQ(tuning.scanned, keys.size()) << m;
        EXPECT_TRUE(want.found);
        // The check that stops at its first pair finds a conflict too.
        EXPECT_TRUE(anyclash(ks, m).found) << m;
        EXPECT_EQ(got.found, want.found) << m;
        EXPECT_EQ(got.first, want.first) << m;
        EXPECT_EQ(got.second, want.second) << m;
    }
    freekeys(ks);
}

// Ordering dealt keys: one byte comparison, a prefix first, 0 for equal
// groups.
TEST(check, dealtorder)
{
    unsigned char a[2 * linemax], b[2 * linemax];
    auto cmp = [&](const char *x, const char *y, size_t m) {
        keysplit p = keysplitof(reinterpret_cast<const unsigned char *>(x), m, a);
        keysplit q = keysplitof(reinterpret_cast<const unsigned char *>(y), m, b);
        return cmpsplit(p, q);
    };
    EXPECT_EQ(cmp("abcd", "cbad", 2), 0);
    EXPECT_LT(cmp("ab", "abc", 2), 0);
    EXPECT_GT(cmp("abc", "ab", 2), 0);
    EXPECT_LT(cmp("ab", "ba", 2), 0);
    EXPECT_EQ(cmp("", "", 3), 0);
    EXPECT_LT(cmp("", "a", 3), 0);
}

// Many keys sharing group 0, and long keys that agree in most groups.
TEST(check, sharedgroups)
{
    std::vector<std::string> keys;
    std::string text;
    for (int i = 0; i < 5000; i++) {
        std::string k = "q" + std::string(300, 'a') + std::to_string(i * 7919 % 5000);
        keys.push_back(k);
        text += k + "\n";
    }
    keys.push_back(keys[1234]);
    text += keys.back() + "\n";
    keyset *ks = loadkeys(text);
    for (int m : {1, 2, 32, 400}) {
        clash got = findclash(ks, m), want = bruteforce(keys, m);
        EXPECT_EQ(got.found, want.found) << m;
        EXPECT_EQ(got.first, want.first) << m;
        EXPECT_EQ(got.second, want.second) << m;
    }
    freekeys(ks);
}

}  // namespace
