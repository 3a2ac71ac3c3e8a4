// Hostile descriptions: each gets its error code and a message that says
// what is wrong and where; nothing crashes, nothing is allocated for sizes
// that the input cannot hold.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <cstring>
#include <limits>
#include <utility>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "desc.h"
#include "hasheval.h"
#include "pipe.h"

namespace {

// One input with the flags it is loaded with and the outcome wanted: the code, and the message
// compared whole. The test checkedvaluesloadwithoutthecheck uses what and input alone, and passes
// flags of its own.
struct hostile {
    std::string what;
    std::string input;
    int flags, code;
    std::string msg;
};

// Writes an offset for the end of an expected message. Offsets count from 0, the mode flag's own
// first byte.
std::string at(size_t byte)
{
    return std::to_string(byte);
}

// Starts from the default header, so that the values set by change are the sole difference. It
// takes a plain function pointer: the lambdas in the tables below can convert to one because they
// capture nothing.
header with(void (*change)(header &))
{
    header h;
    change(h);
    return h;
}

// 2^1024 - 2^970, the least number that a double rounds to infinity.
const std::string edge =
    "1797693134862315807937289714053034150799341327100378269361737789804449682927647509466490179775872070963"
    "3028641669288791094655554785194040263065748867150582068190890200070838367627385484581771153176447573027"
    "0069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497792";

// A header value changed, the field's place among the values, and the
// message's start.
struct bad {
    const char *name;
    // Indexes built::at, which holds the byte where each value starts. The flag is value 0, d is 1
    // and n is 2.
    size_t index;
    void (*change)(header &);
    // Stops after "at byte ", because the same value lies at another offset in text than in
    // binary; the loops append the offset from the description they have just built.
    std::string msg;
};

// Header values that hashgen never writes, refused under HE_CHECK alone,
// in both encodings.
std::vector<hostile> headerfaults()
{
    std::vector<hostile> v;
    // The defaults that show in these messages are n = 5 and m = 4. An entry that changes d or n
    // also changes how many values must follow, which the loop below allows for.
    const bad bads[] = {
        {"m above n", fieldat(HF_m), [](header &x) { x.n = 9, x.m = 37; }, "m is 37, above n (9); reading m at byte "},
        {"m far above n", fieldat(HF_m), [](header &x) { x.d = 3, x.m = 1 << 30; },
         "m is 1073741824, above n (5); reading m at byte "},
        {"minklen above maxklen", fieldat(HF_minklen), [](header &x) { x.minklen = 5, x.maxklen = 2; },
         "minklen is 5, above maxklen (2); reading minklen at byte "},
        {"a length range 2..1", fieldat(HF_minklen), [](header &x) { x.minklen = 2, x.maxklen = 1; },
         "minklen is 2, above maxklen (1); reading minklen at byte "},
        {"loop of -7", fieldat(HF_loop), [](header &x) { x.loop = -7; }, "loop is -7, not 0 or 1; reading loop at byte "},
        {"loop of 2", fieldat(HF_loop), [](header &x) { x.loop = 2; }, "loop is 2, not 0 or 1; reading loop at byte "},
        {"hasseed of 2", fieldat(HF_hasseed), [](header &x) { x.hasseed = 2; },
         "hasseed is 2, not 0 or 1; reading hasseed at byte "},
        {"c infinite", fieldat(HF_c), [](header &x) { x.c = HUGE_VAL; }, "c is not a finite number; reading c at byte "},
        {"c below minus infinity", fieldat(HF_c), [](header &x) { x.c = -HUGE_VAL; },
         "c is not a finite number; reading c at byte "},
        {"c not a number", fieldat(HF_c), [](header &x) { x.c = std::nan(""); }, "c is not a finite number; reading c at byte "},
    };
    for (const bad &x : bads)
        for (bool binary : {false, true}) {
            // The header is changed first, so that the count fits it: with n = 9 there are 9 + 2 *
            // 2 * 256 = 1033 values. They are all 0, which lies in range for g and for the tables,
            // so the header value is the one thing left to refuse.
            header h = with(x.change);
            built d = describe(h, binary, h.n + h.d * h.maxlen * 256,
                               [](long long) { return static_cast<int32_t>(0); });
            v.push_back({x.name, d.bytes, HE_CHECK, HE_EVALUE, x.msg + at(d.at[x.index])});
        }
    // Text numbers too large for a double: from 2^1024 - 2^970 on, which
    // rounds to infinity, written out in full and past the digits kept.
    header h;
    built t = describe(h, false);
    // The hexadecimal 0x1.fffffffffffff8p1023 is the same 2^1024 - 2^970 as edge, as is edge with
    // 1000 zeros and e-1000. Edge has 309 digits, so "0." before it and e309 after it give that
    // value once more.
    for (const std::string &c : {std::string("1e309"), std::string("2e308"), std::string("0x1p1024"),
                                 std::string("0x1.fffffffffffff8p1023"), edge, edge + std::string(1000, '0') + "e-1000",
                                 "0." + edge + "e309"}) {
        // Cuts out the old c and puts the new text in its place. Taking the tail from one byte
        // before maxlen keeps the separator between the two values, and c's own offset stays as it
        // was in t.
        std::string text = t.bytes.substr(0, t.at[fieldat(HF_c)]) + c + t.bytes.substr(t.at[fieldat(HF_maxlen)] - 1);
        v.push_back({"c of " + c.substr(0, 20), text, HE_CHECK, HE_EVALUE,
                     "c is not a finite number; reading c at byte " + at(t.at[fieldat(HF_c)])});
    }
    return v;
}

// Builds the whole table from one default header in both encodings. Expected offsets come from the
// at arrays of the descriptions rather than from fixed numbers, so they follow any change in how
// describe lays the values out. Cases with flags 0 must be refused by a plain load; those with
// HE_CHECK load without it.
std::vector<hostile> cases()
{
    std::vector<hostile> v;
    header h;
    built t = describe(h, false), b = describe(h, true);
    // The first g value and the first value of T1, by their index.
    const size_t g0 = fieldat(NHEADFIELDS), t1 = g0 + 5 + 512;

    v.push_back({"empty input", "", 0, HE_ESHORT, "the input is empty: no mode flag"});
    // Blanks before the flag are not a bad flag: the message is that of an input with no bytes.
    v.push_back({"white space alone", " \n\t", 0, HE_ESHORT, "the input is empty: no mode flag"});
    // Only 0 alone is text, and only 1, blanks and a newline binary.
    for (const char *flag : {"x1", "3", "10", "+1", "01", "-1", "00", "+0"})
        v.push_back({flag, std::string(flag) + "\n" + b.bytes.substr(2), 0, HE_ESYNTAX,
                     "the mode flag is not 0 or 1 alone; reading the mode flag at byte 0"});
    // Dropping two bytes of b removes its own flag line, "1" and a newline. In the new line the
    // flag is byte 0, the blank byte 1 and the carriage return byte 2.
    v.push_back({"a carriage return in the binary flag's line", "1 \r\n" + b.bytes.substr(2), 0,
                 HE_ESYNTAX, "the binary mode flag's line holds a byte other than blanks at byte 2"});
    v.push_back({"the binary flag's line without its newline", "1  ", 0, HE_ESHORT,
                 "the input ends in the mode flag's line at byte 3"});

    // Every header value that the evaluation cannot take, in both encodings.
    const bad bads[] = {
        {"d of 1", fieldat(HF_d), [](header &x) { x.d = 1; }, "d is 1, not 2 or 3; reading d at byte "},
        {"d of 4", fieldat(HF_d), [](header &x) { x.d = 4; }, "d is 4, not 2 or 3; reading d at byte "},
        {"n of 0", fieldat(HF_n), [](header &x) { x.n = 0; }, "n is 0, not positive; reading n at byte "},
        {"negative n", fieldat(HF_n), [](header &x) { x.n = -5; }, "n is -5, not positive; reading n at byte "},
        {"m of 0", fieldat(HF_m), [](header &x) { x.m = 0; }, "m is 0, not positive; reading m at byte "},
        {"negative m", fieldat(HF_m), [](header &x) { x.m = -2147483647 - 1; },
         "m is -2147483648, not positive; reading m at byte "},
        {"maxlen of 0", fieldat(HF_maxlen), [](header &x) { x.maxlen = 0; },
         "maxlen is 0, not positive; reading maxlen at byte "},
        {"negative maxlen", fieldat(HF_maxlen), [](header &x) { x.maxlen = -3; },
         "maxlen is -3, not positive; reading maxlen at byte "},
        {"minchar below 0", fieldat(HF_minchar), [](header &x) { x.minchar = -1; },
         "minchar is -1, below 0 (maxchar 99); reading minchar at byte "},
        {"a one-byte range below 0", fieldat(HF_minchar), [](header &x) { x.minchar = x.maxchar = -1; },
         "minchar is -1, below 0 (maxchar -1); reading minchar at byte "},
        {"maxchar above 255", fieldat(HF_maxchar), [](header &x) { x.maxchar = 256; },
         "maxchar is 256, above 255 (minchar 97); reading maxchar at byte "},
    };
    // Unlike the entries of headerfaults, these are refused with no flags at all, and with
    // HE_ERANGE instead of HE_EVALUE. The count of values is given outright, since an n of -5 or a
    // maxlen of -3 could not yield one.
    for (const bad &x : bads)
        for (bool binary : {false, true}) {
            // The values that follow are as many as the first header has.
            built d = describe(with(x.change), binary, 5 + 2 * 2 * 256);
            v.push_back({x.name, d.bytes, 0, HE_ERANGE, x.msg + at(d.at[x.index])});
        }

    // Cut short in every section.
    for (int k : {1, 4, 5, 6, 13})
        v.push_back({"text cut before a header value", t.bytes.substr(0, t.at[k]), 0, HE_ESHORT,
                     std::string("the input ends; reading ") +
                         (k == 1 ? "d" : k == 4 ? "c" : k == 5 ? "maxlen" : k == 6 ? "minklen" : "seed") +
                         " at byte " + at(t.at[k])});
    // The cut falls where g[3] would start, so g[0] to g[2] are whole and the first value missing
    // is the one named.
    v.push_back({"text cut in g", t.bytes.substr(0, t.at[g0 + 3]), 0, HE_ESHORT,
                 "the input ends; reading g[3] at byte " + at(t.at[g0 + 3])});
    // Value 300 of T1 is row 1, column 44, as a row has 256 columns: 300 = 256 + 44. T1 itself
    // starts after the 5 values of g and the 512 of T0.
    v.push_back({"text cut in T1", t.bytes.substr(0, t.at[t1 + 300]), 0, HE_ESHORT,
                 "the input ends; reading T1 row 1 column 44 at byte " + at(t.at[t1 + 300])});
    v.push_back({"binary cut inside c", b.bytes.substr(0, b.at[fieldat(HF_c)] + 5), 0, HE_ESHORT,
                 "the input ends: 5 bytes of 8 left; reading c at byte " + at(b.at[fieldat(HF_c)])});
    v.push_back({"binary cut inside seed", b.bytes.substr(0, b.at[fieldat(HF_seed)] + 3), 0, HE_ESHORT,
                 "the input ends: 3 bytes of 4 left; reading seed at byte " + at(b.at[fieldat(HF_seed)])});
    // By now the header has been read, so the full size is known and the message adds it. The cuts
    // inside c and seed above come too early for that.
    v.push_back({"binary cut inside g", b.bytes.substr(0, b.at[g0 + 2] + 1), 0, HE_ESHORT,
                 "the input ends: 1 bytes of 4 left; reading g[2] at byte " + at(b.at[g0 + 2]) +
                     " (the description has " + at(b.bytes.size()) + " bytes)"});
    // Exactly one value of 4 bytes is missing. With maxlen 2 the rows are 0 and 1, so the last
    // value is row 1, column 255.
    v.push_back({"binary cut at the last value", b.bytes.substr(0, b.bytes.size() - 4), 0, HE_ESHORT,
                 "the input ends: 0 bytes of 4 left; reading T1 row 1 column 255 at byte " +
                     at(b.bytes.size() - 4) + " (the description has " + at(b.bytes.size()) + " bytes)"});

    // Counts far past the input: the fault is where the input ends.
    header huge;
    huge.n = 2147483647;
    // The header promises 2147483647 values of g while 10 follow. The load must fail for want of
    // input, not by asking for memory of the promised size.
    built ht = describe(huge, false, 10), hb = describe(huge, true, 10);
    v.push_back({"text, n near the int limit", ht.bytes, 0, HE_ESHORT,
                 "the input ends; reading g[10] at byte " + at(ht.bytes.size())});
    // The size named is 2 bytes of flag line, 56 of header and 4 * (2147483647 + 2 * 2 * 256) of
    // values: 58 + 8589938684 = 8589938742. It does not fit in 32 bits, so a sum in int would show
    // here.
    v.push_back({"binary, n near the int limit", hb.bytes, 0, HE_ESHORT,
                 "the input ends: 0 bytes of 4 left; reading g[10] at byte " + at(hb.bytes.size()) +
                     " (the description has 8589938742 bytes)"});
    header rows;
    rows.maxlen = 2147483647;
    rows.d = 3;
    // Of the 7 values 5 go to g and two to T0 row 0, columns 0 and 1, so the input ends at column
    // 2. The header asks for 3 * 2147483647 * 256 table entries, far more than an int can count.
    built rt = describe(rows, false, 7);
    v.push_back({"text, maxlen near the int limit", rt.bytes, 0, HE_ESHORT,
                 "the input ends; reading T0 row 0 column 2 at byte " + at(rt.bytes.size())});

    // Wrong sizes and stray bytes.
    v.push_back({"binary with a byte past its end", b.bytes + "\n", 0, HE_ELONG,
                 "the input goes on past the description's end at byte " + at(b.bytes.size())});
    v.push_back({"text with a value past its end", t.bytes + "5\n", 0, HE_ELONG,
                 "a byte other than white space follows the description at byte " + at(t.bytes.size())});
    // No newline follows the stray digit here, so the byte that is refused is also the input's
    // last.
    v.push_back({"text with one stray byte", t.bytes + "5", 0, HE_ELONG,
                 "a byte other than white space follows the description at byte " + at(t.bytes.size())});
    // 65536 + 32 * 1029 = 98464, the limit for a text with the default header.
    size_t most = 65536 + 32 * (5 + 2 * 2 * 256);
    // White space after the last value is otherwise allowed, so padding with blanks leaves the
    // length as the one fault. The input comes to most + 1 bytes, one more than the limit.
    v.push_back({"text past 32 bytes a value", t.bytes + std::string(most - t.bytes.size() + 1, ' '), 0,
                 HE_ELONG, "the text passes byte " + at(most) + ", the most that its header and 1029 values "
                           "take at 32 bytes a value"});
    // The blanks push d beyond the first 65536 bytes, although the header itself is well formed.
    v.push_back({"a header past its first 64 KiB", "0" + std::string(65536, ' ') + t.bytes.substr(1), 0,
                 HE_ELONG, "the flag and the header run past byte 65536"});
    // The colon comes right after '9' in ASCII, so a digit test that is off by one would take it
    // as part of the number. Read rightly, "1" ends g[2] and the colon stands where g[3] should
    // begin, one byte further on.
    std::string colon = t.bytes.substr(0, t.at[g0 + 2]) + "1:" + t.bytes.substr(t.at[g0 + 3] - 1);
    v.push_back({"text, a colon after a digit", colon, 0, HE_ESYNTAX,
                 "not a decimal integer; reading g[3] at byte " + at(t.at[g0 + 2] + 1)});

    // Text integers outside the int range, not reduced modulo 2^32.
    struct wide {
        int index;
        const char *text, *name;
    };
    // The first two would pass if they wrapped: 4294967307 is 2^32 + 11, which gives an n of 11,
    // and 18446744073709551618 is 2^64 + 2, which gives a d of 2. 2147483648 and -2147483649 are
    // one past either end of the int range.
    const wide wides[] = {
        {2, "4294967307", "n"}, {1, "18446744073709551618", "d"}, {g0 + 1, "2147483648", "g[1]"},
        {g0 + 4, "-2147483649", "g[4]"}, {t1, "99999999999999999999999", "T1 row 0 column 0"},
    };
    for (const wide &w : wides) {
        size_t k = static_cast<size_t>(w.index);
        // Value k is replaced and its separator kept, so the values before it hold their offsets.
        std::string text = t.bytes.substr(0, t.at[k]) + w.text + t.bytes.substr(t.at[k + 1] - 1);
        v.push_back({w.text, text, 0, HE_ERANGE,
                     std::string("an integer outside the int range; reading ") + w.name + " at byte " + at(t.at[k])});
    }
    std::string word = t.bytes.substr(0, t.at[g0 + 2]) + "abc" + t.bytes.substr(t.at[g0 + 3] - 1);
    v.push_back({"text, a word for g[2]", word, 0, HE_ESYNTAX,
                 "not a decimal integer; reading g[2] at byte " + at(t.at[g0 + 2])});
    std::string badc = t.bytes.substr(0, t.at[fieldat(HF_c)]) + "x.5" + t.bytes.substr(t.at[fieldat(HF_maxlen)] - 1);
    v.push_back({"text, c no number", badc, 0, HE_ESYNTAX,
                 "not a floating number; reading c at byte " + at(t.at[fieldat(HF_c)])});
    // The sign is followed by the separator at once, so no digit belongs to it. The offset
    // reported is the sign's own.
    std::string sign = t.bytes.substr(0, t.at[fieldat(HF_n)]) + "-" + t.bytes.substr(t.at[fieldat(HF_m)] - 1);
    v.push_back({"text, a sign alone", sign, 0, HE_ESYNTAX,
                 "not a decimal integer; reading n at byte " + at(t.at[fieldat(HF_n)])});

    // HE_CHECK: the values a generator writes, below m in g and below n in
    // the tables.
    auto gvalue = [](long long k) { return static_cast<int32_t>(k == 2 ? 4 : k < 5 ? 1 : 0); };
    // The index k counts the values after the header: 5 of g, then 256 for T0 row 0, then 98
    // columns into row 1. The entry at that place is -1 and the others are 0.
    auto tvalue = [](long long k) { return static_cast<int32_t>(k == 5 + 256 + 98 ? -1 : 0); };
    // Here g[2] is 4, which equals m and so is the least value out of range. The count of -1 asks
    // describe for as many values as the header calls for.
    built gt = describe(h, false, -1, gvalue), gb = describe(h, true, -1, gvalue);
    // A plus sign before a value takes the reader out of its bulk path.
    std::string plus = gt.bytes.substr(0, gt.at[g0 + 1]) + "+" + gt.bytes.substr(gt.at[g0 + 1]);
    built tt = describe(h, false, -1, tvalue), tb = describe(h, true, -1, tvalue);
    v.push_back({"text, g[2] not below m", gt.bytes, HE_CHECK, HE_EVALUE,
                 "g[2] is 4, outside 0..3 (m - 1); at byte " + at(gt.at[g0 + 2])});
    // The sign put before g[1] moves everything after it by one byte, hence the 1 added to the
    // offset that g[2] has in gt.
    v.push_back({"text, g[2] not below m after a plus sign", plus, HE_CHECK, HE_EVALUE,
                 "g[2] is 4, outside 0..3 (m - 1); at byte " + at(gt.at[g0 + 2] + 1)});
    v.push_back({"binary, g[2] not below m", gb.bytes, HE_CHECK, HE_EVALUE,
                 "g[2] is 4, outside 0..3 (m - 1); at byte " + at(gb.at[g0 + 2])});
    v.push_back({"text, a negative table entry", tt.bytes, HE_CHECK, HE_EVALUE,
                 "T0 row 1 column 98 is -1, outside 0..4 (n - 1); at byte " + at(tt.at[g0 + 5 + 256 + 98])});
    v.push_back({"binary, a negative table entry", tb.bytes, HE_CHECK, HE_EVALUE,
                 "T0 row 1 column 98 is -1, outside 0..4 (n - 1); at byte " + at(tb.at[g0 + 5 + 256 + 98])});
    // The last value of g is checked against m, the first of T0 against n.
    auto gend = [](long long k) { return static_cast<int32_t>(k == 4 ? 4 : 0); };
    // The last g value is 4, too large for g (m - 1 = 3) but allowed in a table (n - 1 = 4). A
    // check that changes over to the table's limit one value early would let it pass.
    built ge = describe(h, true, -1, gend);
    v.push_back({"binary, the last g value not below m", ge.bytes, HE_CHECK, HE_EVALUE,
                 "g[4] is 4, outside 0..3 (m - 1); at byte " + at(ge.at[g0 + 4])});
    // These are built apart because checkedvaluesloadwithoutthecheck loads the same inputs without
    // HE_CHECK and wants them to succeed.
    for (const hostile &c : headerfaults())
        v.push_back(c);
    return v;
}

// From memory, from a file mapped and read, and from a pipe, which is read
// only as far as the fault; packed from memory and from a file.
TEST(load, eachdescriptionitserrorfrommemoryafileandapipe)
{
    std::string dir = tempdir();
    for (const hostile &c : cases())
        for (int way = 0; way < 6; way++) {
            // The pointer starts as an address that is no function. If a failed load left it
            // alone, the comparison with null below would show it.
            hefunc *f = reinterpret_cast<hefunc *>(&dir);
            heerror err{};
            int rc;
            // Ways 4 and 5 packed, from memory and from a file.
            int flags = c.flags | (way >= 4 ? HE_PACK : 0);
            // Ways 0 and 4 read from memory and way 3 from a pipe; ways 1, 2 and 5 write the input
            // to a file and load it by path, way 2 with HE_COPY.
            if (way == 0 || way == 4) {
                rc = heloadmem(&f, c.input.data(), c.input.size(), flags, &err);
            } else if (way == 3) {
                rc = throughpipe(c.input, [&](int fd) { return heloadfd(&f, fd, c.flags, &err); });
            } else {
                std::string path = dir + "/d";
                writefile(path, c.input);
                rc = heload(&f, path.c_str(), flags | (way == 2 ? HE_COPY : 0), &err);
            }
            EXPECT_EQ(rc, c.code) << c.what << ", way " << way << ": " << err.msg;
            EXPECT_EQ(err.code, c.code) << c.what;
            EXPECT_EQ(std::string(err.msg), c.msg) << c.what << ", way " << way;
            EXPECT_EQ(f, nullptr) << c.what;
            hefree(f);
        }
}

// Without HE_CHECK, the values that it refuses load and evaluate.
// Packed, they give the plain form's values.
TEST(load, checkedvaluesloadwithoutthecheck)
{
    // g[2] is the largest int and every other value, the table entries too, is -7, so sums and
    // indexes made from them are far outside their usual ranges.
    auto gvalue = [](long long k) { return static_cast<int32_t>(k == 2 ? 2147483647 : -7); };
    built b = describe(header{}, true, -1, gvalue);
    const char *keys[] = {"", "a", "ab", "abc", "qq", "abcabc", "cba", "bb"};
    for (int flags : {0, static_cast<int>(HE_PACK)}) {
        hefunc *f = nullptr;
        ASSERT_EQ(heloadmem(&f, b.bytes.data(), b.bytes.size(), flags, nullptr), HE_OK);
        int v = heeval(f, "abc", 3);
        // With m = 4 a value lies within -3..3, the -1 of a rejected key among them. No exact
        // value is asked for, because the table entries are out of range.
        EXPECT_GT(v, -4);
        EXPECT_LT(v, 4);
        hefree(f);
    }
    // The header values that hashgen never writes: every value is -1 or
    // within -(m-1)..m-1.
    std::vector<hostile> all = headerfaults();
    // Flags, code and message are left at nothing: the loop below reads just the name and the
    // input.
    all.push_back({"g at the ends of the int range", b.bytes, 0, 0, ""});
    // g of both signs and every width, in each d.
    for (int32_t d : {2, 3}) {
        header h;
        h.d = d;
        // Text for d = 2 and binary for d = 3. The table entries are k * 7 % 5, thus 0 to 4 and
        // below n; k = 6 gives 42 % 5 = 2. Only g is out of its range.
        built signs = describe(h, d == 3, -1, [](long long k) {
            const int32_t g[] = {5, -2, 1 << 20, -4, (1 << 30) + 3};
            return k < 5 ? g[k] : static_cast<int32_t>(k * 7 % 5);
        });
        all.push_back({"g of both signs, d " + std::to_string(d), signs.bytes, 0, 0, ""});
    }
    for (const hostile &c : all) {
        hefunc *f = nullptr, *packed = nullptr;
        heerror err{};
        // The flags are given here and not taken from c, whose HE_CHECK would have the
        // headerfaults entries refused.
        ASSERT_EQ(heloadmem(&f, c.input.data(), c.input.size(), 0, &err), HE_OK) << c.what << ": " << err.msg;
        ASSERT_EQ(heloadmem(&packed, c.input.data(), c.input.size(), HE_PACK, &err), HE_OK)
            << c.what << ": " << err.msg;
        // Read back from the loaded function, since the headers differ: m is 4 in most of them but
        // 37 and 1073741824 in two.
        int m = hehead(f)->m;
        for (const char *key : keys) {
            int x = heeval(f, key, std::strlen(key));
            EXPECT_TRUE(x == -1 || (x > -m && x < m)) << c.what << ", " << key << ": " << x;
            // The packed form may store the values differently but must give the same result for
            // each key, out-of-range input included.
            EXPECT_EQ(heeval(packed, key, std::strlen(key)), x) << c.what << ", packed, " << key;
        }
        hefree(f);
        hefree(packed);
    }
}

// A flag that no call takes, or one that the call does not: HE_INPLACE
// from a file, HE_COPY from memory.
TEST(load, flagsacalldoesnottake)
{
    built b = describe(header{}, true);
    // The four keys match the default m of 4. The file holds the function's description, and the
    // key list calls get the same path: HE_EINVAL there shows that the flags are judged before the
    // contents.
    std::string path = tempdir() + "/d", keys = "a\nb\nc\nd\n";
    writefile(path, b.bytes);
    hefunc *f = nullptr;
    ASSERT_EQ(heloadmem(&f, b.bytes.data(), b.bytes.size(), 0, nullptr), HE_OK);
    const int unknown = HE_CHECK | 0x100;
    struct call {
        int flags;
        // Each closure hands its call an output pointer of its own, so f stays loaded for the key
        // list calls that need a function.
        std::function<int(heerror *)> load;
        std::string msg;
    } calls[] = {
        {unknown, [&](heerror *e) { hefunc *g; return heload(&g, path.c_str(), unknown, e); }, "flags 0x101: an unknown flag"},
        {HE_INPLACE, [&](heerror *e) { hefunc *g; return heload(&g, path.c_str(), HE_INPLACE, e); },
         "flags 0x4: HE_INPLACE applies to memory alone"},
        {HE_INPLACE, [&](heerror *e) { hefunc *g; return heloadfd(&g, 0, HE_INPLACE | HE_CHECK, e); },
         "flags 0x5: HE_INPLACE applies to memory alone"},
        {HE_COPY, [&](heerror *e) { hefunc *g; return heloadmem(&g, b.bytes.data(), b.bytes.size(), HE_COPY, e); },
         "flags 0x2: HE_COPY applies to files alone"},
        {unknown, [&](heerror *e) { hefunc *g; return heloadmem(&g, b.bytes.data(), b.bytes.size(), 16, e); },
         "flags 0x10: an unknown flag"},
        {HE_PACK, [&](heerror *e) { hekeys *k; return heloadkeys(&k, f, path.c_str(), HE_PACK, e); },
         "flags 0x8: HE_PACK applies to functions alone"},
        {HE_PACK, [&](heerror *e) { hekeys *k; return heloadkeysmem(&k, f, keys.data(), keys.size(), HE_PACK | HE_CHECK, e); },
         "flags 0x9: HE_PACK applies to functions alone"},
        {HE_INPLACE, [&](heerror *e) { hekeys *k; return heloadkeys(&k, f, path.c_str(), HE_INPLACE, e); },
         "flags 0x4: HE_INPLACE applies to memory alone"},
        {HE_INPLACE, [&](heerror *e) { hekeys *k; return heloadkeysfd(&k, f, 0, HE_INPLACE, e); },
         "flags 0x4: HE_INPLACE applies to memory alone"},
        {HE_COPY, [&](heerror *e) { hekeys *k; return heloadkeysmem(&k, f, keys.data(), keys.size(), HE_COPY, e); },
         "flags 0x2: HE_COPY applies to files alone"},
        {unknown, [&](heerror *e) { hekeys *k; return heloadkeysmem(&k, f, keys.data(), keys.size(), -1, e); },
         "flags 0xffffffff: an unknown flag"},
    };
    // The flags are printed as unsigned hexadecimal, so -1 appears as 0xffffffff. In the entries
    // that add HE_CHECK its bit shows too: 0x101, 0x5 and 0x9.
    for (const call &c : calls) {
        heerror err{};
        EXPECT_EQ(c.load(&err), HE_EINVAL) << c.msg;
        EXPECT_EQ(std::string(err.msg), c.msg);
    }
    hefree(f);
}

// Each code's text, a code of no meaning too, and the version.
TEST(load, codesandversion)
{
    std::set<std::string> texts;
    for (int code = HE_OK; code <= HE_EREFUSED; code++)
        texts.insert(hestrerror(code));
    // The set drops duplicates, so its size matches the number of codes only if no two of them
    // share a text. This counts on the codes running from 0 to HE_EREFUSED without a gap.
    EXPECT_EQ(texts.size(), static_cast<size_t>(HE_EREFUSED + 1));
    EXPECT_EQ(texts.count(hestrerror(HE_EREFUSED + 1)), 0u);
    // Codes below and above the range share one text, which the line before has shown to belong to
    // no real code.
    EXPECT_STREQ(hestrerror(-1), hestrerror(HE_EREFUSED + 1));
    EXPECT_EQ(heversion(), HE_VERSION);
    // A failure clears the space kept for later fields.
    heerror err;
    // Filled with a pattern that is not zero, so a reserved entry that the failing call does not
    // clear shows up below.
    std::memset(&err, 0x55, sizeof err);
    EXPECT_EQ(heloadmem(nullptr, "", 0, 0, &err), HE_EINVAL);
    for (long long r : err.reserved)
        EXPECT_EQ(r, 0);
}

// From a pipe the load reads the header, then the description and one
// byte more at most, and stops at once at a fault.
TEST(load, apipeisreadnofurtherthanitsdescription)
{
    built b = describe(header{}, true), t = describe(header{}, false);
    std::string past(300000, '\x01');
    struct stream {
        const char *what;
        std::string input;
        int code;
        // The most bytes the load may take out of the pipe. For the text this is the length limit
        // and one byte more, 98464 + 1, well short of the 300000 bytes that follow; for faults in
        // the flag or the header it is 4096.
        size_t most;
    } streams[] = {
        {"binary, then more", b.bytes + past, HE_ELONG, b.bytes.size() + 1},
        {"binary, whole", b.bytes, HE_OK, b.bytes.size()},
        {"text, then more", t.bytes + past, HE_ELONG, 65536 + 32 * (5 + 2 * 2 * 256) + 1},
        {"zeros", std::string(300000, '\0'), HE_ESYNTAX, 4096},
        {"a binary header that cannot be", "1\n" + std::string(300000, '\x07'), HE_ERANGE, 4096},
        {"a text header that cannot be", "0\n2 5 4 2.5 -1 1 3 97 99 0 7 0 0 " + past, HE_ERANGE, 4096},
    };
    // In the binary header that cannot be, d reads as four bytes of 7, or 117901063, not 2 or 3.
    // In the text one maxlen is -1. Both faults can be seen before any value after the header is
    // needed.
    for (const stream &s : streams)
        for (int flags : {0, static_cast<int>(HE_COPY)}) {
            hefunc *f = nullptr;
            heerror err{};
            size_t taken = 0;
            int rc = throughpipe(s.input, [&](int fd) { return heloadfd(&f, fd, flags, &err); }, &taken);
            EXPECT_EQ(rc, s.code) << s.what << ": " << err.msg;
            EXPECT_LE(taken, s.most) << s.what;
            // A whole description must be read to its last byte as well, so here the bound is met
            // exactly.
            if (s.code == HE_OK) {
                EXPECT_EQ(taken, s.most) << s.what;
            }
            hefree(f);
        }
    // A key list: no further than its fault.
    hefunc *f = nullptr;
    ASSERT_EQ(heloadmem(&f, b.bytes.data(), b.bytes.size(), 0, nullptr), HE_OK);
    // The faults are a NUL at byte 0, a fifth line for a function of 4 keys, and a line that
    // passes 4095 bytes without a newline. All three lie within the first 4096 bytes.
    for (const std::string &keys : {std::string(300000, '\0'), "a\nb\nc\nd\ne\n" + past, std::string(300000, 'k')}) {
        hekeys *k = nullptr;
        size_t taken = 0;
        EXPECT_EQ(throughpipe(keys, [&](int fd) { return heloadkeysfd(&k, f, fd, 0, nullptr); }, &taken), HE_EKEYS);
        EXPECT_LE(taken, 8192u) << keys.substr(0, 12);
    }
    hefree(f);
}

// A file of 2 GB of zeros read into memory: refused at its first byte,
// within 64 MB more than the process had (a child under that limit).
TEST(load, ahugefileofzeroscopiedinboundedmemory)
{
    if (memlimit(1) == 0)
        GTEST_SKIP() << "the sanitizers need the address space: no memory limit";
    std::string path = tempdir() + "/zeros";
    {
        FILE *z = std::fopen(path.c_str(), "w");
        ASSERT_NE(z, nullptr);
        // Extending the empty file gives 2 << 30 bytes that read as zeros without any being
        // written.
        ASSERT_EQ(ftruncate(fileno(z), 2L << 30), 0);
        std::fclose(z);
    }
    // The limit is set in a child, because lowering rlim_max cannot be undone without privilege
    // and would hold for the tests that run after this one.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        long pages = 0;
        FILE *statm = std::fopen("/proc/self/statm", "r");
        // The codes 100 to 102 tell a failed set-up from a wrong result. The child leaves by _exit
        // so that it neither flushes output inherited from the parent nor goes on to run the
        // remaining tests.
        if (!statm || std::fscanf(statm, "%ld", &pages) != 1)
            _exit(100);
        std::fclose(statm);
        rlimit r;
        // The first number in statm is the process's total size in pages; 64 << 20 bytes are added
        // to it. RLIMIT_AS counts address space, so asking for 2 GB fails under it even if the
        // memory is never touched.
        r.rlim_cur = r.rlim_max = static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + (64L << 20));
        if (setrlimit(RLIMIT_AS, &r) != 0)
            _exit(101);
        hefunc *f = nullptr;
        hekeys *k = nullptr;
        heerror err;
        int rc = heload(&f, path.c_str(), HE_COPY, &err);
        built b = describe(header{}, true);
        // The key list call needs a function to check against, so a small valid one is loaded into
        // f after the refusal.
        if (heloadmem(&f, b.bytes.data(), b.bytes.size(), 0, nullptr) != HE_OK)
            _exit(102);
        // Puts both results into one exit status, the first load's code times 16 plus the
        // second's. The parent sees just eight bits of it, so each code has to stay below 16.
        _exit(rc * 16 + heloadkeys(&k, f, path.c_str(), HE_COPY, &err));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // False if a signal ended the child, as a crash under the limit would.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), HE_ESYNTAX * 16 + HE_EKEYS);
}

TEST(load, systemfaultsandnullpointers)
{
    hefunc *f = nullptr;
    heerror err{};
    EXPECT_EQ(heload(&f, "/nonexistent/desc", 0, &err), HE_ESYS);
    EXPECT_STREQ(err.msg, "the file cannot be opened (No such file or directory)");
    // A directory can be opened for reading but not read, so this reaches the second system
    // message, where the missing file gave the first.
    EXPECT_EQ(heload(&f, "/", 0, &err), HE_ESYS);
    EXPECT_STREQ(err.msg, "the file cannot be read (Is a directory)");
    EXPECT_EQ(heload(nullptr, "/", 0, &err), HE_EINVAL);
    EXPECT_EQ(heload(&f, nullptr, 0, &err), HE_EINVAL);
    EXPECT_EQ(heloadmem(&f, nullptr, 5, 0, &err), HE_EINVAL);
    // No record for the error: the code alone.
    EXPECT_EQ(heloadmem(&f, "", 0, 0, nullptr), HE_ESHORT);
    // Still null after all the failed loads above.
    EXPECT_EQ(f, nullptr);
}

// Descriptions at the edges of what the evaluation takes.
TEST(load, edgesthatload)
{
    header empty;  // a range without bytes rejects every non-empty key
    // With minchar above maxchar the range is empty, and then neither 300 nor -4 is refused,
    // whereas cases() has a minchar of -1 refused when maxchar is 99 or -1.
    empty.minchar = 300;
    empty.maxchar = -4;
    empty.minklen = 0;
    built e = describe(empty, false);
    hefunc *f = nullptr;
    heerror err{};
    ASSERT_EQ(heloadmem(&f, e.bytes.data(), e.bytes.size(), 0, &err), HE_OK) << err.msg;
    EXPECT_EQ(heeval(f, "a", 1), -1);
    // The byte 255, which is -1 where char is signed, must be rejected just as a letter is.
    EXPECT_EQ(heeval(f, "\xff", 1), -1);
    // The empty key has no byte to reject, and minklen 0 admits its length, so it gets a value.
    EXPECT_GE(heeval(f, "", 0), 0);
    hefree(f);

    // Integers at the ends of the int range, and digits after zeros.
    std::string text = "0\n2 0000000005 4 2.5 1 0 3 0 255 1 7 0 0\n2147483647 -2147483648 ";
    // With maxlen 1 and d = 2 a description has 5 + 2 * 256 = 517 values. The text already holds
    // the first two, so the loop starts at 2.
    for (int i = 2; i < 5 + 512; i++)
        text += "1 ";
    ASSERT_EQ(heloadmem(&f, text.data(), text.size(), 0, &err), HE_OK) << err.msg;
    EXPECT_EQ(hehead(f)->n, 5);
    hefree(f);
    // Signs and any white space read the same values.
    std::string signs = "0\n2 5 4 2.5 1 0 3 0 255 1 7 0 0\n";
    // Every third value is 0 written as "-0" and ended by a carriage return and newline; the
    // others are 1 written as "+1" and ended by a tab. The string ones below has the same values
    // without signs.
    for (int i = 0; i < 5 + 512; i++)
        signs += i % 3 ? "+1\t" : "-0\r\n";
    std::string ones = "0\n2 5 4 2.5 1 0 3 0 255 1 7 0 0\n";
    for (int i = 0; i < 5 + 512; i++)
        ones += i % 3 ? "1 " : "0 ";
    int values[2];
    for (int i = 0; i < 2; i++) {
        const std::string &t = i ? ones : signs;
        // Under HE_CHECK a "-0" must count as 0, which is in range, and not as a negative number.
        ASSERT_EQ(heloadmem(&f, t.data(), t.size(), HE_CHECK, &err), HE_OK) << err.msg;
        values[i] = heeval(f, "ab", 2);
        hefree(f);
    }
    EXPECT_EQ(values[0], values[1]);
    // The binary flag's line as hashgen writes it now and wrote it before,
    // and with a tab.
    built b = describe(header{}, true);
    // The three lines are 4, 3 and 2 bytes long. As d, n and m take 12 bytes before c, the double
    // starts at byte 16, 15 or 14, so its alignment cannot be relied on; the comparison with 2.5
    // below covers all three.
    for (const char *flag : {"1  \n", "1\t\n", "1\n"}) {
        std::string d = flag + b.bytes.substr(2);
        ASSERT_EQ(heloadmem(&f, d.data(), d.size(), HE_CHECK, &err), HE_OK) << flag << err.msg;
        EXPECT_EQ(hehead(f)->binary, 1);
        EXPECT_EQ(hehead(f)->c, 2.5);
        EXPECT_EQ(hehead(f)->size, sizeof(heheader));
        hefree(f);
    }
    // Finite values of c up to the largest double, which the text gives
    // exactly; the empty list's lengths 1..0.
    std::string most = edge.substr(0, edge.size() - 1) + "1";
    // The largest double is 2^1024 - 2^971, and edge is halfway from it to 2^1024. One less than
    // edge, as in most, therefore has to round down to it.
    const double big = std::numeric_limits<double>::max();
    // With 900 nines after it, most is still below edge, so digits far past a double's precision
    // decide the rounding. 0x.8p-1073 is 2^-1074, the smallest double above 0. The exponent of
    // twenty nines fits no 64-bit integer, yet the result is simply 0.
    const std::pair<std::string, double> cs[] = {
        {"1.7976931348623157e308", big}, {"0x1.fffffffffffffp1023", big}, {most, big},
        {most + std::string(900, '9') + "e-900", big}, {"0x.8p-1073", 0x1p-1074},
        {"1e-99999999999999999999", 0}, {"-25e-1", -2.5},
    };
    for (const auto &[c, want] : cs) {
        header h;
        built t = describe(h, false);
        std::string d = t.bytes.substr(0, t.at[fieldat(HF_c)]) + c + t.bytes.substr(t.at[fieldat(HF_maxlen)] - 1);
        ASSERT_EQ(heloadmem(&f, d.data(), d.size(), HE_CHECK, &err), HE_OK) << c.substr(0, 30) << ": " << err.msg;
        // Compared for equality, since the conversion has to be exact to the last bit.
        EXPECT_EQ(hehead(f)->c, want) << c.substr(0, 30);
        hefree(f);
    }
    // The first table entry is checked against n, not m.
    built first = describe(header{}, true, -1, [](long long k) { return static_cast<int32_t>(k == 5 ? 4 : 0); });
    // Value 5 is the first after g. Its 4 equals m and would be refused in g, but a table allows
    // 0..4.
    ASSERT_EQ(heloadmem(&f, first.bytes.data(), first.bytes.size(), HE_CHECK, &err), HE_OK) << err.msg;
    hefree(f);
    // This is the one pair with minklen above maxklen that HE_CHECK accepts; headerfaults has 2..1
    // and 5..2 refused.
    header lengths;
    lengths.minklen = 1;
    lengths.maxklen = 0;
    built l = describe(lengths, true);
    ASSERT_EQ(heloadmem(&f, l.bytes.data(), l.bytes.size(), HE_CHECK, &err), HE_OK) << err.msg;
    hefree(f);
}

// With minchar 0 a NUL still ends the key: it never passes as a byte.
TEST(load, anulendsthekeywhenminchariszero)
{
    header h;
    // With a range of 0..255 no byte is out of range, so a NUL can be stopped only by the rule
    // that it ends the key.
    h.minchar = 0;
    h.maxchar = 255;
    // Admits the empty key, so that the comparison with "" below is not between two keys refused
    // for their length.
    h.minklen = 0;
    built b = describe(h, true);
    hefunc *f = nullptr;
    ASSERT_EQ(heloadmem(&f, b.bytes.data(), b.bytes.size(), 0, nullptr), HE_OK);
    // The length 3 covers the NUL and the "b" after it. Both must be ignored, which leaves the key
    // "a"; the next two lines put the NUL first and last.
    EXPECT_EQ(heeval(f, "a\0b", 3), heeval(f, "a", 1));
    EXPECT_EQ(heeval(f, "\0", 1), heeval(f, "", 0));
    EXPECT_EQ(heeval(f, "ab\0", 3), heeval(f, "ab", 2));
    hefree(f);
}

}  // namespace

namespace {

// Every prefix of a description is cut short, in both encodings.
TEST(load, everyprefixendsshort)
{
    // With d = 3 there is a third table, so the cuts pass through it too.
    header h;
    h.d = 3;
    for (bool binary : {false, true}) {
        built b = describe(h, binary);
        // A text is complete once the last value's single digit is there, one byte past that
        // value's start; the newline after it is not needed. A last value of two digits would
        // break this, as its first digit alone would already read as a number.
        size_t whole = binary ? b.bytes.size() : b.at.back() + 1;
        for (size_t len = 0; len < whole; len++) {
            hefunc *f = nullptr;
            heerror err{};
            EXPECT_EQ(heloadmem(&f, b.bytes.data(), len, 0, &err), HE_ESHORT)
                << (binary ? "binary" : "text") << ", " << len << " bytes: " << err.msg;
            EXPECT_EQ(f, nullptr);
        }
        hefunc *f = nullptr;
        // The shortest complete input loads, which shows that the loop stopped exactly one byte
        // before it.
        EXPECT_EQ(heloadmem(&f, b.bytes.data(), whole, 0, nullptr), HE_OK);
        hefree(f);
    }
}

}  // namespace
