// hashgen's recogniser, built and run as a user would: every key gets its
// index and every other string -1, from C and from C++, with and without
// -I, on key sets that take each of its hashes, with tokens in buffers of
// their exact size under AddressSanitizer; two recognisers link into one
// program.  Also the README's example.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "lines.h"
#include "run.h"

namespace {

const std::string hashgen = HASHGEN, hashout = HASHOUT;

std::string lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Writes the recogniser of keys as dir/NAME.c and .h, and nothing on
// standard output; what -v says of it.
std::string generate(const std::string &dir, const std::string &name, const std::string &prefix,
                     const std::vector<std::string> &keys, std::vector<std::string> args)
{
    args.insert(args.end(), {"-v", "-K", prefix, "-R", dir + "/" + name + ".c"});
    result g = run(hashgen, args, lines(keys));
    EXPECT_EQ(g.status, 0) << g.err;
    EXPECT_EQ(g.out, "");
    return g.err;
}

// Looks up each line of its input twice, with the recogniser under test
// and with a second one of other keys: first as a copy in a buffer of
// exactly its length, then in place in the whole input, which holds no
// NUL; then the length of the key of the index found (-1 for none, and a
// null key past the ends).  Valid as C and as C++.
const char *driver = R"(#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "set.h"
#include "an.h"

int main(void)
{
	size_t size = 0, cap = 1 << 16, at, n;
	int k;
	char *text = (char *)malloc(cap);

	while ((n = fread(text + size, 1, cap - size, stdin)) > 0)
		if ((size += n) == cap)
			text = (char *)realloc(text, cap *= 2);
	text = (char *)realloc(text, size ? size : 1);
	for (at = 0; at < size; at += n + 1) {
		char *copy;

		n = (size_t)((char *)memchr(text + at, '\n', size - at) - (text + at));
		copy = (char *)malloc(n ? n : 1);
		memcpy(copy, text + at, n);
		k = set_lookup(copy, n);
		printf("%d %d %d %ld\n", k, set_lookup(text + at, n), an_lookup(copy, n),
		       set_key(k) ? (long)strlen(set_key(k)) : -1L);
		free(copy);
	}
	free(text);
	return set_key(SET_NKEYS) != 0 || set_key(-1) != 0;
}
)";

struct compiler {
    const char *name;
    std::string lookupcc;  // compiles the recognisers
    const char *lookuplang;
    std::string drivercc;  // compiles the driver and links
    const char *lang;      // of the driver
};

// Whether cc builds and runs a program under AddressSanitizer, as the
// build found at configure time.
bool hasasan(const std::string &cc)
{
    return (cc == CCOMPILER && ASANCC) || (cc == GXXPATH && ASANGXX) || (cc == CLANGXXPATH && ASANCLANGXX);
}

// Builds the program of the driver and both recognisers; empty on success.
// A clean build is kept by its compilers and texts (see keptcompile).
std::string build(const compiler &c, const std::string &dir)
{
    std::string what = c.lookupcc + " " + c.lookuplang + " " + c.drivercc + " " + c.lang + "\n" + driver;
    for (const char *f : {"set.c", "set.h", "an.c", "an.h"})
        what += readfile(dir + "/" + f);
    std::string kept = keptcompile(what);
    if (fromkept(kept, what, dir + "/driver"))
        return "";
    std::vector<std::string> flags = {"-fsanitize=address", "-fno-omit-frame-pointer", "-g", "-O1",
                                      "-Wall", "-Wextra", "-Werror"};
    std::vector<std::string> objs;
    for (const std::string f : {"set", "an"}) {
        // An object is kept by itself too: the same recogniser serves the
        // C and the C++ caller, and every case holds the same "an".
        std::string obj = dir + "/" + f + ".o", objwhat = c.lookupcc + " " + c.lookuplang + "\n";
        for (const std::string part : {".c", ".h"})
            objwhat += readfile(dir + "/" + f + part);
        std::string objkept = keptcompile(objwhat);
        objs.push_back(obj);
        if (fromkept(objkept, objwhat, obj))
            continue;
        std::vector<std::string> a = flags;
        a.insert(a.end(), {"-c", "-o", obj, "-x", c.lookuplang, dir + "/" + f + ".c"});
        result r = run(c.lookupcc, a, "");
        if (r.status != 0)
            return r.err;
        keepcompile(objkept, objwhat, obj);
    }
    writefile(dir + "/driver.c", driver);
    std::vector<std::string> a = flags;
    a.insert(a.end(), {"-I", dir, "-o", dir + "/driver", "-x", c.lang, dir + "/driver.c", "-x", "none"});
    a.insert(a.end(), objs.begin(), objs.end());
    result r = run(c.drivercc, a, "");
    if (r.status != 0)
        return r.err;
    keepcompile(kept, what, dir + "/driver");
    return "";
}

const std::vector<std::string> animals = {"cat", "dog", "emu", "yak"};

// Strings near the keys: random ones, each key with one byte changed,
// its prefixes, and the key with one byte more; and every key in a random
// case.
std::vector<std::string> probes(const std::vector<std::string> &keys, uint32_t seed)
{
    std::mt19937 r(seed);
    std::vector<std::string> v;
    std::string bytes;
    for (int c = 0; c < 256; c++)
        if (c != '\n')
            bytes += static_cast<char>(c);
    auto anybyte = [&] { return bytes[r() % bytes.size()]; };
    for (int i = 0; i < 300; i++) {
        std::string s;
        for (size_t n = r() % 12; n > 0; n--)
            s += i % 2 ? anybyte() : static_cast<char>('a' + r() % 26);
        v.push_back(s);
    }
    for (const auto &k : keys) {
        if (k.size() > 300)
            continue;
        for (size_t i = 0; i < k.size(); i++) {
            std::string c = k;
            c[i] = anybyte();
            v.push_back(c);
            v.push_back(k.substr(0, i));
        }
        v.push_back(k + anybyte());
        v.push_back(k + "\r");
        v.push_back(k.substr(0, k.size() / 2) + '\0' + k.substr(k.size() / 2));
        std::string mixed = k;
        for (char &ch : mixed)
            if (r() % 2 && ch >= 'a' && ch <= 'z')
                ch = static_cast<char>(ch - 'a' + 'A');
            else if (r() % 2 && ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch - 'A' + 'a');
        v.push_back(mixed);
    }
    v.push_back(std::string("i\0f", 3));
    v.push_back(std::string("if\0", 3));
    return v;
}

struct keyset {
    const char *name;
    std::vector<std::string> keys;
    const char *hash;  // the hash -v names for it, or null for any
};

const char *const ends = "bytes, one multiply;", *const ends1 = "the first and last bytes, one multiply;",
                  *const ends2 = "the first 2 and last 2 bytes, one multiply;",
                  *const ends4 = "the first 4 and last 4 bytes, one multiply;", *const ends8 = "bytes, displaced;",
                  *const whole = "every byte, displaced;", *const none = "none;";

std::string randomkey(std::mt19937 &r, size_t len)
{
    std::string k;
    while (k.size() < len) {
        int c = 1 + static_cast<int>(r() % 255);
        k += static_cast<char>(c == '\n' ? 'n' : c);
    }
    return k;
}

std::vector<keyset> keysets()
{
    std::vector<keyset> v;
    v.push_back({"keywords", splitlines(readfile(EXAMPLES "/keywords.txt")), ends2});
    // The ends of the short keys do not tell the long ones apart, the
    // words do.
    v.push_back({"narrowmiddle", {"do", "abXcd", "abYcd", "ab\xd8" "cd", "abXYcd"}, ends4});
    // Mixed case, digits and punctuation, for -I.
    v.push_back({"sql", {"SELECT", "From", "where", "order_by", "x1", "X2", "a-b", "[join]", "Null?", "9lives"}, ends});
    // Every byte but the newline and NUL, keys of one byte, and long keys.
    std::vector<std::string> bin;
    for (int c = 1; c < 256; c++)
        if (c != '\n' && (c < 'A' || c > 'Z'))
            bin.push_back(std::string(1, static_cast<char>(c)));
    std::mt19937 r(5);
    for (size_t len : {2u, 17u, 600u, 4095u})
        bin.push_back(randomkey(r, len));
    v.push_back({"bytes", bin, ends1});
    // Keys alike in their first and last four bytes: the middle tells them
    // apart, and for the first two only a byte's high bit.
    v.push_back({"middle4", {"abcdXefgh", std::string("abcd\xd8") + "efgh", "abcdXXefgh", "abcdYYefgh", "abcd1234efgh",
                             "abcd12345efgh"}, ends});
    // Alike in their first and last sixteen bytes and length, and keys
    // longer by a few bytes and by half.
    std::string head = "prefix__prefix__", tail = "__suffix__suffix";
    v.push_back({"middle16", {head + "1" + tail, head + "2" + tail, head + "\xb2" + tail, head + "22" + tail,
                              head + "12345678" + tail, head + "1234567x" + tail}, whole});
    // Many short keys; and long ones past 64 bytes, in a pool past 65,535
    // bytes, whose offsets need more than 16 bits.
    for (auto [name, count, lo, hi] : {std::tuple{"words", 3000, 1, 12}, std::tuple{"long", 1200, 60, 120}}) {
        std::vector<std::string> w;
        std::set<std::string> seen;
        while (w.size() < static_cast<size_t>(count)) {
            std::string k;
            for (int n = lo + static_cast<int>(r() % static_cast<unsigned>(hi - lo + 1)); n > 0; n--)
                k += static_cast<char>((r() % 4 ? 'a' : 'A') + r() % 26);
            if (seen.insert(lower(k)).second)
                w.push_back(k);
        }
        v.push_back({name, w, count > 512 ? ends8 : ends});
    }
    // The last key at 65,535 in the pool, the most a 16-bit slot holds, and
    // at 65,536: 256 keys of up to 254 bytes, each after a byte of index
    // and one of length and ended by a NUL, from 2; 65,537 with none
    // shorter.
    for (size_t last : {65535u, 65536u}) {
        std::vector<std::string> keys;
        for (size_t i = 0; i < 256; i++)
            keys.push_back(std::to_string(1000 + i) + randomkey(r, (i < 65537 - last ? 253 : 254) - 4));
        v.push_back({last == 65535 ? "start65535" : "start65536", keys, nullptr});
    }
    // Identifiers as a C library declares them, many alike in their first
    // and last sixteen bytes.
    std::vector<std::string> ids;
    std::set<std::string> seen;
    const char *heads[] = {"__builtin_ia32_vec_", "__pthread_mutexattr_", "_mm256_mask_cvtepi", "SIG", "str", ""};
    const char *tails[] = {"_internal_unlocked", "_mask_unaligned_np", "_t", "_r", ""};
    while (ids.size() < 20000) {
        std::string k = heads[r() % 6];
        for (size_t n = 1 + r() % 9; n > 0; n--)
            k += static_cast<char>((r() % 8 ? 'a' : 'A') + r() % 26);
        k += tails[r() % 5];
        if (seen.insert(lower(k)).second)
            ids.push_back(k);
    }
    v.push_back({"identifiers", ids, whole});
    v.push_back({"comment", {"a*/b", "c", "/*", "*/"}, ends});
    v.push_back({"emptykey", {""}, ends});
    v.push_back({"single", {"only"}, ends});
    v.push_back({"empty", {}, none});
    return v;
}

struct lookupcase {
    keyset set;
    bool fold;
};

void PrintTo(const lookupcase &c, std::ostream *os)
{
    *os << c.set.name << (c.fold ? " -I" : "");
}

class recognise : public testing::TestWithParam<lookupcase> {};

TEST_P(recognise, keysandnothingelse)
{
    const lookupcase &lc = GetParam();
    std::string dir = tempdir();
    if (!hasasan(CCOMPILER))
        SKIPORFAIL(std::string(CCOMPILER) + " cannot build and run a program with -fsanitize=address (at configure time)");
    std::vector<std::string> args;
    if (lc.fold)
        args.push_back("-I");
    std::string said = generate(dir, "set", "set_", lc.set.keys, args);
    // Folded keys are not hashed by their end bytes.
    const char *hash = lc.fold && (lc.set.hash == ends1 || lc.set.hash == ends2) ? ends4 : lc.set.hash;
    if (hash) {
        EXPECT_NE(said.find(hash), std::string::npos) << said;
    }
    // With a description too, whose run lets the keys' addresses go and
    // must make them again for the recogniser.
    generate(dir, "an", "an_", animals, {"-o", dir + "/an.desc"});
    if (HasFailure())
        return;

    // What each probe must give: the index of the key it is (folded under
    // -I), else -1.
    std::map<std::string, int> index, anindex;
    for (size_t i = 0; i < lc.set.keys.size(); i++)
        index[lc.fold ? lower(lc.set.keys[i]) : lc.set.keys[i]] = static_cast<int>(i);
    for (size_t i = 0; i < animals.size(); i++)
        anindex[animals[i]] = static_cast<int>(i);
    std::vector<std::string> in = lc.set.keys, more = probes(lc.set.keys, 7);
    in.insert(in.end(), more.begin(), more.end());
    in.insert(in.end(), animals.begin(), animals.end());
    std::string want;
    for (const auto &s : in) {
        auto k = index.find(lc.fold ? lower(s) : s);
        std::string v = std::to_string(k == index.end() ? -1 : k->second);
        auto a = anindex.find(s);
        want += v + " " + v + " " + std::to_string(a == anindex.end() ? -1 : a->second) + " " +
                (k == index.end() ? "-1" : std::to_string(s.size())) + "\n";
    }

    std::vector<compiler> compilers = {{"C", CCOMPILER, "c", CCOMPILER, "c"}};
    if (*GXXPATH)
        compilers.push_back({"C++ caller of C", CCOMPILER, "c", GXXPATH, "c++"});
    if (*CLANGXXPATH)
        compilers.push_back({"all C++", CLANGXXPATH, "c++", CLANGXXPATH, "c++"});
    for (const compiler &c : compilers) {
        if (!hasasan(c.drivercc))
            SKIPORFAIL(c.drivercc + " cannot build and run a program with -fsanitize=address (at configure time)");
        std::string err = build(c, dir);
        ASSERT_EQ(err, "") << c.name;
        result r = run(dir + "/driver", {}, lines(in));
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        EXPECT_EQ(r.out, want) << c.name;
    }
}

std::vector<lookupcase> lookupcases()
{
    std::vector<lookupcase> v;
    for (const keyset &k : keysets())
        for (bool fold : {false, true})
            v.push_back({k, fold});
    return v;
}

INSTANTIATE_TEST_SUITE_P(sets, recognise, testing::ValuesIn(lookupcases()), [](const auto &info) {
    return std::string(info.param.set.name) + (info.param.fold ? "_fold" : "");
});

// The -k key table compiled as C++ links with a caller in another file:
// its consts have external linkage there too.
TEST(keytable, linksascxx)
{
    std::string cxx = *GXXPATH ? GXXPATH : CLANGXXPATH;
    if (cxx.empty())
        SKIPORFAIL("no C++ compiler found at configure time");
    std::string dir = tempdir();
    result g = run(hashgen, {"-K", "kw_", "-k", dir + "/keys.cpp"}, "if\nelse\nwhile\n");
    ASSERT_EQ(g.status, 0) << g.err;
    writefile(dir + "/main.cpp", R"(#include <cstdio>
extern const int kw_nkeys;
extern const char *const kw_keys[];
extern const int kw_keylen[];
int main()
{
    for (int i = 0; i < kw_nkeys; i++)
        std::printf("%s %d\n", kw_keys[i], kw_keylen[i]);
    return 0;
}
)");
    result cc = run(cxx, {"-Wall", "-Wextra", "-Werror", "-o", dir + "/keys", dir + "/keys.cpp", dir + "/main.cpp"}, "");
    ASSERT_EQ(cc.status, 0) << cc.err;
    EXPECT_EQ(run(dir + "/keys", {}, "").out, "if 2\nelse 4\nwhile 5\n");
}

// The key table in the lookup file needs no relocation: offsets, not
// pointers.
TEST(recogniser, norelocations)
{
    std::string dir = tempdir();
    std::vector<std::string> words;
    std::mt19937 r(3);
    for (int i = 0; i < 3000; i++) {
        std::string w;
        for (size_t n = 3 + r() % 8; n > 0; n--)
            w += static_cast<char>('a' + r() % 26);
        words.push_back(w);
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    generate(dir, "w", "w_", words, {});
    if (HasFatalFailure())
        return;
    result cc = run(CCOMPILER, {"-fPIC", "-O2", "-c", "-o", dir + "/w.o", dir + "/w.c"}, "");
    ASSERT_EQ(cc.status, 0) << cc.err;
    result re = run("/bin/sh", {"-c", "readelf -r \"$1\"", "sh", dir + "/w.o"}, "");
    if (re.status == 127)
        SKIPORFAIL("readelf not found (Debian package binutils)");
    ASSERT_EQ(re.status, 0) << re.err;
    // Code refers to the tables; no data refers to anything.
    for (const std::string &l : splitlines(re.out)) {
        if (l.rfind("Relocation section", 0) == 0) {
            EXPECT_TRUE(l.find("'.rela.text") != std::string::npos || l.find("'.rela.eh_frame") != std::string::npos ||
                        l.find("'.rela.debug") != std::string::npos)
                << l;
        }
    }
    EXPECT_NE(re.out.find(".rela.text"), std::string::npos) << re.out;
}

// The README's main command: examples/run on the shipped keywords, then
// the token example on its own source.
TEST(examples, run)
{
    std::string bindir = hashgen.substr(0, hashgen.rfind('/'));
    result r = run("/usr/bin/env", {"BIN=" + bindir, "CC=" CCOMPILER, "sh", EXAMPLES "/run"}, "");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> keys = splitlines(readfile(EXAMPLES "/keywords.txt")), want;
    for (size_t i = 0; i < keys.size(); i++)
        want.push_back(keys[i] + " " + std::to_string(i));
    want.insert(want.end(), {"main -", "printf -"});
    std::vector<std::string> got = splitlines(r.out);
    ASSERT_GT(got.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + static_cast<long>(want.size())), want);
    // tokens.c holds the keywords static, const, int, char, unsigned, ...
    std::vector<std::string> counts(got.begin() + static_cast<long>(want.size()), got.end());
    ASSERT_EQ(counts.size(), 6u) << r.out;
    EXPECT_EQ(counts[0].rfind("storage keywords ", 0), 0u);
    EXPECT_NE(counts[1], "type keywords 0");
    EXPECT_EQ(counts[5].rfind("other identifiers ", 0), 0u);
}

}  // namespace
