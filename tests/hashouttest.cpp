// hashout against golden outputs, its command line, the value forms it
// reads, and its fatal diagnostics.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "run.h"

namespace {

const std::string prog = HASHOUT;
const std::string goldendir = GOLDEN;

std::string fixture(const std::string &name, const char *ext)
{
    return readfile(goldendir + "/" + name + ext);
}

struct goldencase {
    const char *name;
    std::vector<std::string> args;
};

// Each case: NAME.in is the description, NAME.out the exact output.
const goldencase goldencases[] = {
    {"header", {}},                     // the comment block, seed line without a number
    {"seed", {}},                       // seed line with its number
    {"empty-tables", {}},               // n = 0, maxlen = 0, c written 1e-05
    {"g-ten", {}},                      // one full value line
    {"g-eleven", {}},                   // a full line and one value
    {"narrow-two-rows", {}},            // six of 512 values on one line
    {"wide-two-rows", {"-n"}},          // all 512 values on 52 lines
    {"cycling", {}},                    // three tables, rows cycling, loop block
    {"cycling-strict", {"-s"}},         // per-byte and length tests
    {"cycling-strict-len", {"-sl"}},    // one length test before the loop
    {"wide-cycling", {"-n"}},           // advance 256, wrap at 768, reset 0
    {"wide-strict", {"-n", "-s"}},      // no byte range test
    {"len-only", {"-l"}},               // len parameter unused; maxlen = maxklen: no wrap test
    {"all-options", {"-nsl"}},          // one row, offset 0
    {"binary", {}},                     // binary values, c a tiny negative double
    {"binary-flag-minus-one", {"-s"}},  // any non-zero flag is binary; c = inf
    {"one-line", {}},                   // every value on one line
    {"mixed-space", {}},                // space, tab, CR, VT, FF between values
    {"odd-d", {}},                      // d = 4: three-table forms, no T2 lines
    {"d-one", {"-s"}},                  // d = 1: three-table forms, one table
    {"d-zero", {}},                     // d = 0: no character table at all
    {"range-empty", {"-s"}},            // minchar above maxchar: rows write nothing
    {"range-outside", {"-s"}},          // range reaching outside 0..255
    {"extremes", {"-s"}},               // int32 extremes: the derived values wrap
    {"negative-maxlen", {"-sl"}},       // negative n and maxlen read nothing
};

void PrintTo(const goldencase &c, std::ostream *os)
{
    *os << c.name;
}

class goldenfile : public testing::TestWithParam<goldencase> {};

TEST_P(goldenfile, output)
{
    const goldencase &c = GetParam();
    result r = run(prog, c.args, fixture(c.name, ".in"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, fixture(c.name, ".out"));
}

INSTANTIATE_TEST_SUITE_P(cases, goldenfile, testing::ValuesIn(goldencases),
                         [](const auto &info) {
                             std::string s = info.param.name;
                             for (char &ch : s)
                                 if (ch == '-')
                                     ch = '_';
                             return s;
                         });

// Arguments that must act exactly like others on the same description.
TEST(commandline, equivalentarguments)
{
    struct equiv {
        std::vector<std::string> args, like;
    };
    const equiv cases[] = {
        {{"x", "-n"}, {}},            // scanning stops at the operand
        {{"--", "-n"}, {}},           // and after a double dash
        {{"-", "-n"}, {}},            // and at a lone dash
        {{"-n", "-n"}, {"-n"}},       // repeating changes nothing
        {{"-n", "file", "-s"}, {"-n"}},
        {{"-l", "-s", "-n"}, {"-nsl"}},
        {{"-sn", "-l"}, {"-nsl"}},
    };
    std::string in = fixture("cycling", ".in");
    for (const auto &c : cases) {
        result a = run(prog, c.args, in), b = run(prog, c.like, in);
        EXPECT_EQ(a.status, 0);
        EXPECT_EQ(a.out, b.out) << c.args[0] << " " << c.args[1];
    }
    EXPECT_NE(run(prog, {"-n"}, in).out, run(prog, {}, in).out);
}

TEST(commandline, unknownoption)
{
    for (const auto &args : std::vector<std::vector<std::string>>{{"-x"}, {"-n", "-q"}, {"-nz"}}) {
        result r = run(prog, args, fixture("header", ".in"));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // the platform's complaint, then the usage line
        ASSERT_NE(r.err.find('\n'), std::string::npos) << r.err;
        ASSERT_GE(r.err.find('\n'), 1u);
        EXPECT_NE(r.err.find("invalid option"), std::string::npos) << r.err;
        EXPECT_TRUE(r.err.ends_with("\nusage: hashout [-n] [-s] [-l]\n")) << r.err;
    }
}

// A description whose tables are empty, with the given text for c and for
// numiter; returns the output line of the value at lineno.
std::string headerline(const std::string &c, const std::string &numiter, int lineno)
{
    std::string in = "0 2 0 1 " + c + " 0 1 1 97 98 0 " + numiter + " 0 0\n";
    result r = run(prog, {}, in);
    EXPECT_EQ(r.status, 0) << in << r.err;
    size_t at = 0;
    for (int i = 0; i < lineno; i++)
        at = r.out.find('\n', at) + 1;
    return r.out.substr(at, r.out.find('\n', at) - at);
}

TEST(values, floatforms)
{
    const std::pair<std::string, std::string> cases[] = {
        {"2.5", "2.5"},
        {"0.00001", "1e-05"},
        {"123456789", "1.23457e+08"},
        {"+.5", "0.5"},
        {"5.", "5"},
        {"-1.5E3", "-1500"},
        {"0x1.8p1", "3"},
        {"0X10", "16"},
        {"-0x.8", "-0.5"},
        {"inf", "inf"},
        {"-Infinity", "-inf"},
        {"NaN", "nan"},
        {"nan(chars_09)", "nan"},
        {"1e99999", "inf"},
        {"1e-99999", "0"},
        {"-0", "-0"},
        {std::string(5000, '0') + "1.5", "1.5"},
        {"1" + std::string(5000, '0'), "inf"},
        {"0." + std::string(5000, '0') + "1e5010", "1e+09"},
        {"1" + std::string(400, '0') + "e-400", "1"},
        {"nan(" + std::string(65534, 'a') + ")", "nan"},
    };
    for (const auto &[text, want] : cases)
        EXPECT_EQ(headerline(text, "0", 4), " * c=" + want) << text;
    // With one char more than the manual allows, nan is taken alone and its
    // "(" stands where maxlen should.
    result r = run(prog, {}, "0 2 0 1 nan(" + std::string(65535, 'a') + ") 0 1 1 97 98 0 0 0 0\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "hashout: readint (hashout): check failed: a decimal integer follows; reading maxlen at byte 11\n");
}

TEST(values, intforms)
{
    // The exact value reduced modulo 2^32.
    const std::pair<std::string, std::string> cases[] = {
        {"+7", "7"},
        {"-0", "0"},
        {"007", "7"},
        {"2147483647", "2147483647"},
        {"2147483648", "-2147483648"},
        {"-2147483649", "2147483647"},
        {"4294967297", "1"},
        {"99999999999999999999", "1661992959"},
        {std::string(5000, '9'), "-1"},
        {"-" + std::string(4990, '0') + "12", "-12"},
    };
    for (const auto &[text, want] : cases)
        EXPECT_EQ(headerline("1", text, 11), " * numiter=" + want) << text;
}

// A float that is the longest prefix forming a number leaves the rest to the
// next value.
TEST(values, floatprefix)
{
    result r = run(prog, {}, "0 2 0 1 0x 0 1 1 97 98 0 0 0 0\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.out.find(" * c=0\n"), std::string::npos);
    EXPECT_EQ(r.err,
              "hashout: readint (hashout): check failed: a decimal integer follows; "
              "reading maxlen at byte 9\n");
}

// The same values as text, in every spacing and form that text allows, and
// as binary: the outputs must agree.  Long runs of plain numbers, numbers
// of every length up to many digits, and now and then a sign or other white
// space, so that every way through the text reader is taken.
TEST(values, textmatchesbinary)
{
    std::mt19937 rng(99);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    const int32_t n = 20000, maxlen = 3;
    std::vector<int32_t> header = {3, n, 1000, 0, maxlen, 1, 9, 0, 255, 1, 4, 1, 8};
    std::string text = "0\n", bin = "1\n";
    for (size_t i = 0; i < header.size(); i++) {
        if (i == 3) {
            text += "1.5\n";
            bin += le64(1.5);
            continue;
        }
        text += std::to_string(header[i]) + "\n";
        bin += le32(header[i]);
    }
    const char *spaces[] = {"\n", " ", "\t", "\r\n", "  \n", "\v", "\f"};
    for (int i = 0; i < n + 3 * maxlen * 256; i++) {
        uint32_t kind = pick(100);
        uint64_t u = kind < 60 ? pick(10000000) : kind < 80 ? pick(100) : rng();
        std::string digits = std::to_string(u);
        if (kind >= 95)
            digits = std::string(pick(30), '0') + digits;  // long, zero-padded
        int32_t v = static_cast<int32_t>(static_cast<uint32_t>(u));
        std::string sign;
        if (kind % 17 == 0) {
            sign = "-";
            v = static_cast<int32_t>(0u - static_cast<uint32_t>(u));
        } else if (kind % 23 == 0) {
            sign = "+";
        }
        text += sign + digits;
        // mostly one newline, now and then other white space
        text += pick(10) < 8 ? "\n" : spaces[pick(7)];
        bin += le32(v);
    }
    for (const auto &args : std::vector<std::vector<std::string>>{{}, {"-n"}}) {
        result a = run(prog, args, text), b = run(prog, args, bin);
        EXPECT_EQ(a.status, 0) << a.err;
        EXPECT_EQ(b.status, 0) << b.err;
        EXPECT_EQ(a.out, b.out);
        EXPECT_GT(a.out.size(), 100000u);
    }
}

// Long numbers that start just before the end of the first 128 KiB read,
// where the fast reader must leave them to the plain one: text against
// binary.
TEST(values, longnumbersattherefill)
{
    const int32_t n = 70000;
    const size_t refill = 128 * 1024;
    for (size_t before = 33; before <= 120; before++) {
        std::string text = "0\n2 " + std::to_string(n) + " 9 1.5 1 1 1 0 255 0 0 0 0\n", bin = "1\n";
        for (int32_t v : {2, n, 9})
            bin += le32(v);
        bin += le64(1.5);
        for (int32_t v : {1, 1, 1, 0, 255, 0, 0, 0, 0})
            bin += le32(v);
        int32_t count = 0;
        auto add = [&](const std::string &digits, int32_t v, const char *space) {
            text += digits + space;
            bin += le32(v);
            count++;
        };
        // Short values up to the place, a space to set its parity, then a
        // 100-digit number with its value at the end, then the rest.
        while (text.size() + 3 <= refill - before)
            add(std::to_string(count % 10), count % 10, "\n");
        if (text.size() + 2 == refill - before)
            add("7", 7, " ");
        if (text.size() + 1 == refill - before)
            text += " ";
        ASSERT_EQ(text.size(), refill - before);
        add(std::string(97, '0') + "123", 123, "\n");
        while (count < n + 2 * 256)
            add(std::to_string(count % 1000), count % 1000, count % 3 ? "\n" : " ");
        result a = run(prog, {}, text), b = run(prog, {}, bin);
        ASSERT_EQ(a.status, 0) << a.err;
        ASSERT_EQ(b.status, 0) << b.err;
        EXPECT_EQ(a.out, b.out) << before << " bytes before the refill";
    }
}

struct fatalcase {
    const char *what;
    std::string in;
    std::string err;  // the diagnostic line
    std::string out;  // what was written before it
};

const std::string head14 =
    "/*\n * d=2\n * n=5\n * m=4\n * c=2.5\n * maxlen=1\n * minklen=3\n"
    " * maxklen=3\n * minchar=97\n * maxchar=99\n * loop=0\n * numiter=7\n"
    " * seed=\n */\n";

std::vector<fatalcase> fatalcases()
{
    std::string header = "0\n2 5 4 2.5 1 3 3 97 99 0 7 0 0\n";
    std::string binhead = "1\n" + le32(2) + le32(5);
    std::string manyvalues = header.substr(0, 4) + "2000" + header.substr(5);
    for (int i = 0; i < 1500; i++)
        manyvalues += std::to_string(i * 7919 % 100000) + "\n";
    manyvalues += "12x";
    // Three rows a table, n = 0: all of T0, then T1 up to row 2 column 5.
    std::string rows = "0\n2 0 4 2.5 3 3 3 97 99 0 7 0 0\n", laterrow;
    for (int i = 0; i < 3 * 256 + 2 * 256 + 5; i++)
        laterrow += "1 ";
    laterrow += "x";
    return {
        {"empty input", "", "hashout: writeheader (hashout): check failed: the mode flag is a "
                            "decimal integer; reading the mode flag at byte 0 (end of input)", ""},
        {"blank input", " \n\t", "hashout: writeheader (hashout): check failed: the mode flag is "
                                 "a decimal integer; reading the mode flag at byte 3 (end of input)", ""},
        {"flag not a number", "x", "hashout: writeheader (hashout): check failed: the mode flag "
                                   "is a decimal integer; reading the mode flag at byte 0", ""},
        {"ends after c", "0 2 5 4 2.5", "hashout: readint (hashout): check failed: a decimal "
                                        "integer follows; reading maxlen at byte 11 (end of input)",
         "/*\n * d=2\n * n=5\n * m=4\n * c=2.5\n"},
        {"c not a number", "0 2 5 4 x", "hashout: readfloat (hashout): check failed: a floating "
                                        "number follows; reading c at byte 8",
         "/*\n * d=2\n * n=5\n * m=4\n"},
        {"lone point", "0 2 5 4 .", "hashout: readfloat (hashout): check failed: a floating "
                                    "number follows; reading c at byte 9 (end of input)",
         "/*\n * d=2\n * n=5\n * m=4\n"},
        {"lone sign", header + "1 2 -", "hashout: readint (hashout): check failed: a decimal "
                                        "integer follows; reading g[2] at byte 37 (end of input)",
         head14 + "\nstatic int g[] = {\n\t1, 2, "},
        {"word in a table", header + "1 2 3 4 5\n" + std::string(256, '1').replace(1, 1, " ") + "\nz",
         "hashout: readint (hashout): check failed: a decimal integer follows; "
         "reading T0 row 0 column 2 at byte 299",
         head14 + "\nstatic int g[] = {\n\t1, 2, 3, 4, 5, \n};\n\nstatic int T0[] = {\n"},
        {"binary ends in n", "1\n" + le32(2) + std::string("\x05\x00", 2), "hashout: readint (hashout): check "
                                                          "failed: 4 bytes remain; reading n at "
                                                          "byte 6 (2 bytes left)",
         "/*\n * d=2\n"},
        {"binary ends in c", binhead + le32(4) + std::string(4, '\0'), "hashout: readfloat (hashout): "
                                                            "check failed: 8 bytes remain; "
                                                            "reading c at byte 14 (4 bytes left)",
         "/*\n * d=2\n * n=5\n * m=4\n"},
        // A fault after a long run of plain values.
        // A fault after a long run of plain values: at the x, the last byte.
        {"word after many values", manyvalues,
         "hashout: readint (hashout): check failed: a decimal integer follows; "
         "reading g[1501] at byte " + std::to_string(manyvalues.size() - 1),
         "/*\n * d=2\n * n=2000\n"},
        // A fault in a later row of a table with several rows, and a later
        // table: rows are 256 values wide whatever the options.
        {"word in row 2", rows + laterrow,
         "hashout: readint (hashout): check failed: a decimal integer follows; "
         "reading T1 row 2 column 5 at byte " + std::to_string(rows.size() + laterrow.size() - 1),
         "/*\n * d=2\n * n=0\n"},
        // A negative n reads no g value: the fault is in the first table.
        {"negative n", "0\n2 -3 1 1.5 1 1 1 97 97 0 0 0 0\nx",
         "hashout: readint (hashout): check failed: a decimal integer follows; "
         "reading T0 row 0 column 0 at byte 33",
         "/*\n * d=2\n * n=-3\n"},
        // d = 32 begins with a space byte, which the flag's white space skip
        // eats: every later value is read one byte out of place.
        {"binary d of 32", "1\n" + le32(32) + le32(0), "hashout: readint (hashout): check "
                                                         "failed: 4 bytes remain; reading n at "
                                                         "byte 7 (3 bytes left)",
         "/*\n * d=0\n"},
    };
}

TEST(fatal, diagnostics)
{
    for (const auto &c : fatalcases()) {
        result r = run(prog, {}, c.in);
        EXPECT_EQ(r.status, 3) << c.what;
        EXPECT_EQ(r.err, c.err + "\n") << c.what;
        if (c.out.empty()) {
            EXPECT_EQ(r.out, "") << c.what;
        } else {
            EXPECT_TRUE(r.out.starts_with(c.out)) << c.what << "\n" << r.out;
        }
    }
}

// A description that declares huge tables and then ends stops at the end of
// its input; nothing is allocated by a declared size.
TEST(fatal, hugedeclaredsizes)
{
    std::string in = "0 3 2147483647 5 1 2147483647 0 9 0 255 1 0 0 0\n1 2 3\n";
    result r = run(prog, {"-n"}, in, memlimit(64L << 20));
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "hashout: readint (hashout): check failed: a decimal integer follows; "
                     "reading g[3] at byte " + std::to_string(in.size()) + " (end of input)\n");
    EXPECT_TRUE(r.out.ends_with("\t1, 2, 3, "));
}

}  // namespace
