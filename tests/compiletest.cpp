// The emitted C compiles cleanly as C89 to C17 and as C++11 to C++20, with
// gcc and clang, under -Wall -Wextra -pedantic -Werror, for descriptions of
// every shape under every option set; so do hashgen's recogniser (its
// lookup file and its header, for each of its hashes) and key table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desc.h"
#include "run.h"

namespace {

// Runs compiler on a file, with args before it; a clean compile is kept
// under tests/all (see keptcompile) by the texts of the file and of the
// files it includes, included.
result compileonce(const std::string &compiler, std::vector<std::string> args, const std::string &file,
                   const std::vector<std::string> &included = {})
{
    std::string what = compiler;
    for (const auto &a : args)
        what += '\0' + a;
    what += '\0' + readfile(file);
    for (const std::string &f : included)
        what += '\0' + f.substr(f.rfind('/') + 1) + '\0' + readfile(f);
    std::string kept = keptcompile(what);
    if (fromkept(kept, what))
        return {0, "", ""};
    args.push_back(file);
    result r = run(compiler, args, "");
    if (r.status == 0)
        keepcompile(kept, what);
    return r;
}

struct shape {
    const char *name;
    int d, maxlen, maxklen, minchar, maxchar, loop;
};

const shape shapes[] = {
    {"two tables, one row", 2, 1, 6, 97, 122, 0},
    {"three tables, one row, loop", 3, 1, 6, 97, 122, 1},
    {"two tables, cycling rows, loop", 2, 3, 9, 48, 57, 1},
    {"three tables, cycling rows", 3, 4, 10, 97, 122, 0},
    {"rows past the longest key", 2, 8, 6, 65, 90, 1},
    {"range reaching 0 and 255", 3, 2, 5, 0, 255, 1},
};

std::string describe(const shape &s)
{
    header h{s.d, 7, 5, 1.25, s.maxlen, 1, s.maxklen, s.minchar, s.maxchar, s.loop, 3, 1, 17};
    return describe(h, false, -1, [](long long i) { return static_cast<int32_t>(i * 37 % 101 - 20); }).bytes;
}

struct emitted {
    std::string file;
    std::vector<std::string> allow;  // warnings the fixed text draws here
};

// Every shape under every option set, written once per process.
const std::vector<emitted> &sources()
{
    static std::vector<emitted> all;
    if (!all.empty())
        return all;
    std::string dir = tempdir();
    for (const shape &s : shapes)
        for (int bits = 0; bits < 8; bits++) {
            optionset o = optionsof(bits);
            result r = runkept(HASHOUT, o.args, describe(s));
            EXPECT_EQ(r.status, 0) << r.err;
            emitted e;
            e.file = dir + "/hash" + std::to_string(all.size()) + ".c";
            writefile(e.file, r.out);
            // -l alone: the len parameter is unused.
            if (o.withlen && !o.strict)
                e.allow.push_back("-Wno-unused-parameter");
            // The byte range test of -s compares an unsigned char with 0 or
            // 255, which is always false.
            if (o.strict && o.narrow && (s.minchar <= 0 || s.maxchar >= 255))
                e.allow.push_back("-Wno-type-limits");
            all.push_back(e);
        }
    return all;
}

struct toolchain {
    const char *family;    // for the test's name
    const char *compiler;  // its path, empty when configure found none
    const char *lang;
    const char *standard;
};

void PrintTo(const toolchain &t, std::ostream *os)
{
    *os << t.family << " " << t.standard;
}

class compile : public testing::TestWithParam<toolchain> {};

TEST_P(compile, cleanly)
{
    const toolchain &t = GetParam();
    if (!*t.compiler)
        SKIPORFAIL(std::string(t.family) + " " + t.lang + " compiler not found at configure time");
    for (const emitted &e : sources()) {
        std::vector<std::string> args = {"-x", t.lang, std::string("-std=") + t.standard,
                                         "-Wall", "-Wextra", "-pedantic", "-Werror"};
        args.insert(args.end(), e.allow.begin(), e.allow.end());
        // The warnings come from the front end: no code is needed.
        args.push_back("-fsyntax-only");
        result r = compileonce(t.compiler, args, e.file);
        EXPECT_EQ(r.status, 0) << e.file << "\n" << r.err;
    }
}

const toolchain toolchains[] = {
    {"gcc", GCCPATH, "c", "c89"},           {"gcc", GCCPATH, "c", "c99"},
    {"gcc", GCCPATH, "c", "c11"},           {"gcc", GCCPATH, "c", "c17"},
    {"gcc", GXXPATH, "c++", "c++11"},       {"gcc", GXXPATH, "c++", "c++14"},
    {"gcc", GXXPATH, "c++", "c++17"},       {"gcc", GXXPATH, "c++", "c++20"},
    {"clang", CLANGPATH, "c", "c89"},       {"clang", CLANGPATH, "c", "c99"},
    {"clang", CLANGPATH, "c", "c11"},       {"clang", CLANGPATH, "c", "c17"},
    {"clang", CLANGXXPATH, "c++", "c++11"}, {"clang", CLANGXXPATH, "c++", "c++14"},
    {"clang", CLANGXXPATH, "c++", "c++17"}, {"clang", CLANGXXPATH, "c++", "c++20"},
};

// hashgen's files for key lists of every shape: any byte, keys past C89's
// 509 characters up to the longest, one empty key, none, -I, and each of
// the recogniser's hashes.
std::vector<std::string> hashgenfiles()
{
    static std::vector<std::string> all;
    if (!all.empty())
        return all;
    std::string bytes, longkeys;
    for (int c = 1; c < 256; c++)
        if (c != '\n')
            bytes += std::string(1, static_cast<char>(c)) + "\n";
    for (size_t len : {510, 4090})
        for (char c : {'a', '*'})
            longkeys += std::string(len, c) + "/*?\?/\n";  // 4095 bytes at most
    struct {
        std::vector<std::string> args;
        std::string keys;
        bool keytable;  // the -k table too: its literals are short
    } lists[] = {
        {{}, readfile(EXAMPLES "/keywords.txt"), true},
        {{"-d", "2", "-I"}, "Select\nfrom\nx_1\n", true},
        {{}, bytes, true},
        {{}, longkeys, false},
        {{}, "\n", true},
        {{}, "", true},
        // Alike in the first and last four bytes, then in eight, and with
        // the empty key: the recogniser's other hashes.
        {{}, "abcd1efgh\nabcd2efgh\n\n", true},
        {{"-I"}, "abcd1efgh\nABCD2efgh\n", true},
        {{}, "prefix__1__suffix\nprefix__2__suffix\n\n", true},
        {{"-I"}, "prefix__1__suffix\nPrefix__2__suffix\n", true},
    };
    std::string dir = tempdir();
    for (const auto &l : lists) {
        std::string sub = dir + "/" + std::to_string(all.size());
        run("/bin/mkdir", {sub}, "");
        std::vector<std::string> args = l.args;
        args.insert(args.end(), {"-K", "r_", "-R", sub + "/r.c"});
        if (l.keytable)
            args.insert(args.end(), {"-k", sub + "/keys.c"});
        result g = run(HASHGEN, args, l.keys);
        EXPECT_EQ(g.status, 0) << g.err;
        all.push_back(sub + "/r.c");
        if (l.keytable)
            all.push_back(sub + "/keys.c");
    }
    return all;
}

TEST_P(compile, hashgenfiles)
{
    const toolchain &t = GetParam();
    if (!*t.compiler)
        SKIPORFAIL(std::string(t.family) + " " + t.lang + " compiler not found at configure time");
    for (const std::string &f : hashgenfiles()) {
        std::string dir = f.substr(0, f.rfind('/'));
        result r = compileonce(t.compiler,
                               {"-x", t.lang, std::string("-std=") + t.standard, "-Wall", "-Wextra", "-pedantic",
                                "-Werror", "-fsyntax-only"},
                               f, {dir + "/r.h"});
        EXPECT_EQ(r.status, 0) << f << "\n" << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(matrix, compile, testing::ValuesIn(toolchains), [](const auto &info) {
    std::string s = std::string(info.param.family) + "_";
    for (const char *p = info.param.standard; *p; p++)
        s += *p == '+' ? 'x' : *p;
    return s;
});

}  // namespace
