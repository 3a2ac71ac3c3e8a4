// Hostile input: each case gets its documented outcome, under a memory
// limit, with no crash.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "run.h"

namespace {

// One row of the table that drives the first test: a program, its arguments and input, and the
// exit status, error text and output it must give under limitmb mebibytes of memory. cases()
// builds the rows and the test runs them one by one, so a new case needs only a new row.
struct hostile {
    const char *what;
    std::string prog;
    std::vector<std::string> args;
    // A function rather than a string, so each input is built only when its case runs and the
    // ten-million-line texts are not all held at once.
    std::function<std::string()> input;
    int status;
    std::string err;  // the whole of standard error, or its start when it ends in "..."
    // An empty string is found in any output, so a row with "" here leaves standard output
    // unchecked.
    std::string out;  // text standard output must contain
    long limitmb;
};

// The leading 0 selects the text form; the binary inputs below start with 1 instead.
std::string header(const std::string &values)
{
    return "0\n" + values + "\n";
}

std::string repeat(const std::string &s, size_t n)
{
    std::string r;
    r.reserve(s.size() * n);
    for (size_t i = 0; i < n; i++)
        r += s;
    return r;
}

const std::string intfatal = "hashout: readint (hashout): check failed: a decimal integer follows; ";

std::vector<hostile> cases()
{
    const std::string ho = HASHOUT, kc = KEYCLASH;
    return {
        {"n near the int limit, then the end", ho, {}, [] {
             // The header is 39 bytes and "1 2" adds 3, hence byte 42. Storage for all 2147483647
             // declared values would far exceed 64 MiB, and the expected output shows the two
             // values read before the end.
             return header("2 2147483647 5 1 1 0 3 97 99 0 0 0 0") + "1 2";
         }, 3, intfatal + "reading g[2] at byte 42 (end of input)\n", "\t1, 2, ", 64},
        {"d near the int limit, then the end", ho, {}, [] {
             // The 39-byte header, 2 bytes for g and 256 entries of 2 bytes make 553. Those
             // entries fill T0 exactly, so the input ends at the first entry of T1.
             return header("2147483647 1 1 1 1 0 3 97 99 0 0 0 0") + "5\n" + repeat("1\n", 256);
         }, 3, intfatal + "reading T1 row 0 column 0 at byte 553 (end of input)\n",
         "static int T1[] = {\n", 64},
        {"maxlen near the int limit, then the end", ho, {"-n"}, [] {
             return header("2 1 1 1 2147483647 0 3 97 99 0 0 0 0") + "5 " + repeat("7 ", 10);
         }, 3, intfatal + "reading T0 row 0 column 10 at byte 61 (end of input)\n", "\t7, 7, 7, ", 64},
        // maxlen x 256 = 2^32: the wrap bound is 0.
        {"maxlen x 256 past the int range", ho, {"-n"}, [] {
             return header("0 1 1 1 16777216 0 2147483647 0 255 0 0 0 0") + "0";
         }, 0, "", "\t\ti += 256;\n\t\tif (i >= 0)\n\t\t\ti = 0;\n", 64},
        // 2147483646 x 26 is -52 modulo 2^32.
        {"maxlen x nchars past the int range", ho, {}, [] {
             // 2147483646 is 2^31 - 2, and 26 times that is 13 * 2^32 - 52.
             return header("0 1 1 1 2147483646 0 2147483647 0 25 0 0 0 0") + "0";
         }, 0, "", "\t\ti += 26;\n\t\tif (i >= -52)\n\t\t\ti = 0;\n", 64},
        {"minchar and maxchar at the int extremes", ho, {"-s"}, [] {
             return header("0 1 1 1 2 0 5 -2147483648 2147483647 0 0 0 0") + "0";
         }, 0, "", "\tfor (i=-2147483648, f0=f1=f2=0; *kp; ++kp) {\n"
                   "\t\tif (*kp < -2147483648 || *kp > 2147483647)\n", 64},
        {"negative counts read nothing", ho, {}, [] {
             return header("-1 -5 3 1 -7 0 3 97 99 0 0 0 0");
         }, 0, "", "static int g[] = {\n};\n\n#define uchar", 64},
        {"a number of 5000 digits", ho, {}, [] {
             return header("2 1 1 1 0 0 3 97 99 0 0 0 0") + std::string(4999, '0') + "7";
         }, 0, "", "static int g[] = {\n\t7, \n};", 64},
        {"a number of 5000 nines", ho, {}, [] {
             // 10^5000 is a multiple of 2^32, so this number is -1 modulo 2^32. Clamping to the
             // largest 64-bit integer and keeping the low 32 bits gives -1 as well.
             return header("2 1 1 1 0 0 3 97 99 0 0 0 0") + std::string(5000, '9');
         }, 0, "", "static int g[] = {\n\t-1, \n};", 64},
        {"a float of 5000 digits", ho, {}, [] {
             // The digits alone are about 3.3e4999, beyond a double; only together with the
             // exponent do they come to 3.33333e+09.
             return "0 2 1 1 " + std::string(5000, '3') + "e-4990 0 0 3 97 99 0 0 0 0 1";
         }, 0, "", " * c=3.33333e+09\n", 64},
        {"the stream ends inside a binary value", ho, {}, [] {
             std::string s = "1\n";
             for (int v : {2, 1, 1})
                 s += std::string(1, static_cast<char>(v)) + std::string(3, '\0');
             // Eight bytes for c and nine 4-byte integers follow the flag line and three integers:
             // 2 + 12 + 8 + 36 = 58. The explicit length 2 keeps the NUL in the last piece.
             return s + std::string(8, '\0') + std::string(36, '\0') + std::string("\x05\x00", 2);
         }, 3, "hashout: readint (hashout): check failed: 4 bytes remain; reading g[0] at byte 58 (2 bytes left)\n",
         " * seed=\n */\n", 64},
        {"ten million empty lines", kc, {"-m", "1"}, [] {
             return std::string(10000000, '\n');
         }, 1, "keyclash: 1 2 conflict\n", "", 1024},
        {"ten million empty lines but one", kc, {"-m", "3"}, [] {
             return "x\n" + std::string(9999999, '\n');
         }, 1, "keyclash: 2 3 conflict\n", "", 1024},
        {"lines of 4095 bytes", kc, {"-m", "7"}, [] {
             // Appended: g++ 12 takes the chain of + for an overflow.
             std::string s(4095, 'a');
             return s.append("\n").append(4094, 'a').append("b\n").append(4095, 'a').append("\n");
         }, 1, "keyclash: 1 3 conflict\n", "", 64},
        {"a line of 4096 bytes", kc, {"-m", "7"}, [] {
             return "a\nb\n" + std::string(4096, 'c') + "\n";
         }, 3, "keyclash: savekey (keys): check failed: the line ends at its newline; at line 3\n", "", 64},
        {"every byte above 0x7f", kc, {"-m", "1"}, [] {
             std::string s;
             for (int b = 0x80; b < 0x100; b++)
                 s += std::string(1, static_cast<char>(b)) + static_cast<char>(0xff - b + 0x80) + "\n";
             return s;
         }, 1, "keyclash: 1 128 conflict\n", "", 64},
        {"CR LF line ends", kc, {"-m", "2"}, [] {
             return std::string("ab\r\nba\r\nab\n\nab\r\n");
         }, 1, "keyclash: 1 5 conflict\n", "", 64},
        {"-m 2147483647", kc, {"-m", "2147483647"}, [] {
             return std::string("abc\nbca\ncab\nabc\n");
         }, 1, "keyclash: 1 4 conflict\n", "", 64},
        {"-m 99999999999", kc, {"-m", "99999999999"}, [] {
             // The value is clamped to the int maximum, so each byte is a group of its own and
             // rearranged keys stay distinct.
             return std::string("abc\nbca\ncab\n");
         }, 0, "", "", 64},
        {"-m -99999999999", kc, {"-m", "-99999999999"}, [] {
             return std::string("abc\n");
         }, 2, "usage: keyclash -m maxlen\n", "", 64},
    };
}

TEST(hostile, documentedoutcomes)
{
    for (const auto &c : cases()) {
        // The shift turns mebibytes into bytes.
        result r = run(c.prog, c.args, c.input(), memlimit(c.limitmb << 20));
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << c.what << "\n" << r.out.substr(0, 2000);
    }
}

// Binary descriptions of random bytes: a complete run or one fatal line.
// d stays small: a description that declares two billion tables of no rows
// asks for that many empty arrays, a run as long as its output.
TEST(hostile, randombinary)
{
    // The fixed seed repeats the same 300 inputs, so the index in a failure message identifies
    // one.
    std::mt19937 rng(31337);
    int fatal = 0, complete = 0;
    for (int i = 0; i < 300; i++) {
        std::string s = "1\n";
        size_t len = rng() % 3000;
        for (size_t k = 0; k < len; k++)
            s += static_cast<char>(rng());
        // a plausible header now and then, so that some runs reach the tables
        for (int k = 0; k < (i % 3 == 0 ? 40 : 4) && k + 5 < static_cast<int>(s.size()); k += 4) {
            // Offsets count from the end of the flag line. c is a double in bytes 12 to 19, so
            // both of its halves keep their random bytes.
            if (k == 12 || k == 16)
                continue;  // c
            // Writes a little-endian integer from 1 to 4. Every input long enough gets a small d
            // this way; every third one gets up to eight such integers.
            s[2 + k] = static_cast<char>(1 + rng() % 4);
            s[3 + k] = s[4 + k] = s[5 + k] = 0;
        }
        result r = run(HASHOUT, {i % 2 ? "-s" : "-n"}, s, memlimit(64L << 20));
        ASSERT_TRUE(r.status == 0 || r.status == 3) << "input " << i << " status " << r.status;
        if (r.status == 3) {
            fatal++;
            EXPECT_TRUE(r.err.starts_with("hashout: read")) << r.err;
            EXPECT_NE(r.err.find("check failed"), std::string::npos);
            // The first newline must also be the last byte, which holds the message to a single
            // line.
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        } else {
            complete++;
            EXPECT_EQ(r.err, "");
        }
    }
    // Without these two checks the test could pass while every run ended the same way.
    EXPECT_GT(fatal, 0);
    EXPECT_GT(complete, 0);
}

}  // namespace
