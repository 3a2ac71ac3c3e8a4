// Hostile descriptions: each gets its error code and a message that says
// what is wrong and where; nothing crashes, nothing is allocated for sizes
// that the input cannot hold.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desc.h"
#include "hasheval.h"

namespace {

// Feeds broken descriptions to heloadmem and heload and checks the code, the whole message and
// that no function comes back; the later tests load inputs at the edge of what is accepted. The
// inputs come from describe, which turns a header into text or binary and records where each value
// starts, so the expected byte positions are computed from the input itself. cases builds the
// table by cutting, replacing or adding bytes, and one test runs each entry from memory and from a
// file. A function that loads is evaluated or inspected before hefree.
struct hostile {
    const char *what;
    std::string input;
    int flags, code;
    std::string msg;
};

std::string at(size_t byte)
{
    return std::to_string(byte);
}

// Applies one change to a default header, so that an entry of the table differs from a good
// description in a single value. The lambdas capture nothing, which lets them convert to this
// plain function pointer.
header with(void (*change)(header &))
{
    header h;
    change(h);
    return h;
}

std::vector<hostile> cases()
{
    std::vector<hostile> v;
    header h;
    // The positions in at follow the order of the values: 0 is the flag, 1 to 13 the other header
    // values, and from 14 on g and then the tables. With n = 5 and two rows of 256 columns in a
    // table, T1 starts at 14 + 5 + 512 = 531.
    built t = describe(h, false), b = describe(h, true);
    // The first g value and the first value of T1, by their index.
    const size_t g0 = 14, t1 = 14 + 5 + 512;

    v.push_back({"empty input", "", 0, HE_ESHORT, "the input is empty: no mode flag"});
    v.push_back({"white space alone", " \n\t", 0, HE_ESHORT, "the input is empty: no mode flag"});
    v.push_back({"a flag that is no number", "x1", 0, HE_ESYNTAX,
                 "not a decimal integer; reading the mode flag at byte 0"});

    // Every header value that the evaluation cannot take, in both encodings.
    struct bad {
        const char *name;
        // Place of the faulty value in at, which turns into the byte that ends the message.
        int index;
        void (*change)(header &);
        std::string msg;
    };
    // The messages stop before the byte, as it differs between text and binary. The smallest int
    // is written as a subtraction because 2147483648 does not fit an int before the minus sign
    // applies.
    const bad bads[] = {
        {"d of 1", 1, [](header &x) { x.d = 1; }, "d is 1, not 2 or 3; reading d at byte "},
        {"d of 4", 1, [](header &x) { x.d = 4; }, "d is 4, not 2 or 3; reading d at byte "},
        {"n of 0", 2, [](header &x) { x.n = 0; }, "n is 0, not positive; reading n at byte "},
        {"negative n", 2, [](header &x) { x.n = -5; }, "n is -5, not positive; reading n at byte "},
        {"m of 0", 3, [](header &x) { x.m = 0; }, "m is 0, not positive; reading m at byte "},
        {"negative m", 3, [](header &x) { x.m = -2147483647 - 1; },
         "m is -2147483648, not positive; reading m at byte "},
        {"maxlen of 0", 5, [](header &x) { x.maxlen = 0; },
         "maxlen is 0, not positive; reading maxlen at byte "},
        {"negative maxlen", 5, [](header &x) { x.maxlen = -3; },
         "maxlen is -3, not positive; reading maxlen at byte "},
        {"minchar below 0", 8, [](header &x) { x.minchar = -1; },
         "minchar is -1, below 0 (maxchar 99); reading minchar at byte "},
        {"maxchar above 255", 9, [](header &x) { x.maxchar = 256; },
         "maxchar is 256, above 255 (minchar 97); reading maxchar at byte "},
    };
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
    // The cut falls exactly where g[3] would start, so three values of g are whole and the
    // reported byte equals the length of the input.
    v.push_back({"text cut in g", t.bytes.substr(0, t.at[g0 + 3]), 0, HE_ESHORT,
                 "the input ends; reading g[3] at byte " + at(t.at[g0 + 3])});
    // Value 300 of T1 lies in row 1, since 300 - 256 = 44 gives the column.
    v.push_back({"text cut in T1", t.bytes.substr(0, t.at[t1 + 300]), 0, HE_ESHORT,
                 "the input ends; reading T1 row 1 column 44 at byte " + at(t.at[t1 + 300])});
    // c takes 8 bytes in binary, the other header values 4. The message names the start of the
    // value, not the byte where the input stops.
    v.push_back({"binary cut inside c", b.bytes.substr(0, b.at[4] + 5), 0, HE_ESHORT,
                 "the input ends: 5 bytes of 8 left; reading c at byte " + at(b.at[4])});
    v.push_back({"binary cut inside seed", b.bytes.substr(0, b.at[13] + 3), 0, HE_ESHORT,
                 "the input ends: 3 bytes of 4 left; reading seed at byte " + at(b.at[13])});
    // Once the header is read, n, d and maxlen fix the size of a binary description, so from here
    // on the message can also tell the full size. Cuts inside the header have no such part.
    v.push_back({"binary cut inside g", b.bytes.substr(0, b.at[g0 + 2] + 1), 0, HE_ESHORT,
                 "the input ends: 1 bytes of 4 left; reading g[2] at byte " + at(b.at[g0 + 2]) +
                     " (the description has " + at(b.bytes.size()) + " bytes)"});
    // Takes off exactly one value. This is the smallest cut that leaves only whole values, and the
    // size is still refused.
    v.push_back({"binary cut at the last value", b.bytes.substr(0, b.bytes.size() - 4), 0, HE_ESHORT,
                 "the input ends: 0 bytes of 4 left; reading T1 row 1 column 255 at byte " +
                     at(b.bytes.size() - 4) + " (the description has " + at(b.bytes.size()) + " bytes)"});

    // Counts far past the input: the fault is where the input ends.
    header huge;
    huge.n = 2147483647;
    // Only 10 values follow the header. The binary size in the message is 58 bytes up to g, 4 *
    // 2147483647 for g and 4 * 1024 for the tables, 8589938742 in all, which needs more than 32
    // bits.
    built ht = describe(huge, false, 10), hb = describe(huge, true, 10);
    v.push_back({"text, n near the int limit", ht.bytes, 0, HE_ESHORT,
                 "the input ends; reading g[10] at byte " + at(ht.bytes.size())});
    v.push_back({"binary, n near the int limit", hb.bytes, 0, HE_ESHORT,
                 "the input ends: 0 bytes of 4 left; reading g[10] at byte " + at(hb.bytes.size()) +
                     " (the description has 8589938742 bytes)"});
    header rows;
    rows.maxlen = 2147483647;
    rows.d = 3;
    // Five of the seven values fill g and two go to T0, so the first one missing is row 0, column
    // 2.
    built rt = describe(rows, false, 7);
    v.push_back({"text, maxlen near the int limit", rt.bytes, 0, HE_ESHORT,
                 "the input ends; reading T0 row 0 column 2 at byte " + at(rt.bytes.size())});

    // Wrong sizes and stray bytes.
    v.push_back({"binary with a byte past its end", b.bytes + "\n", 0, HE_ELONG,
                 "1 bytes follow the description, which ends at byte " + at(b.bytes.size())});
    // White space may follow a text description, so it takes a digit to make this one too long. In
    // binary even a newline is refused, as the case before shows.
    v.push_back({"text with a value past its end", t.bytes + "5\n", 0, HE_ELONG,
                 "a byte other than white space follows the description at byte " + at(t.bytes.size())});
    // The tail starts one byte before g[3] to keep the separator; without it "abc" would run into
    // the next value. The two cases below replace c and n in the same way.
    std::string word = t.bytes.substr(0, t.at[g0 + 2]) + "abc" + t.bytes.substr(t.at[g0 + 3] - 1);
    v.push_back({"text, a word for g[2]", word, 0, HE_ESYNTAX,
                 "not a decimal integer; reading g[2] at byte " + at(t.at[g0 + 2])});
    std::string badc = t.bytes.substr(0, t.at[4]) + "x.5" + t.bytes.substr(t.at[5] - 1);
    v.push_back({"text, c no number", badc, 0, HE_ESYNTAX,
                 "not a floating number; reading c at byte " + at(t.at[4])});
    std::string sign = t.bytes.substr(0, t.at[2]) + "-" + t.bytes.substr(t.at[3] - 1);
    v.push_back({"text, a sign alone", sign, 0, HE_ESYNTAX,
                 "not a decimal integer; reading n at byte " + at(t.at[2])});

    // HE_CHECK: the values a generator writes, below m in g and below n in
    // the tables.
    auto gvalue = [](long long k) { return static_cast<int32_t>(k == 2 ? 4 : k < 5 ? 1 : 0); };
    // Counts from g[0]: 5 values of g, a row of 256 and 98 columns lead to T0 row 1, column 98.
    // The other values are 0 and pass the check, so this entry is the one reported.
    auto tvalue = [](long long k) { return static_cast<int32_t>(k == 5 + 256 + 98 ? -1 : 0); };
    built gt = describe(h, false, -1, gvalue), gb = describe(h, true, -1, gvalue);
    // A plus sign before a value takes the reader out of its bulk path.
    std::string plus = gt.bytes.substr(0, gt.at[g0 + 1]) + "+" + gt.bytes.substr(gt.at[g0 + 1]);
    built tt = describe(h, false, -1, tvalue), tb = describe(h, true, -1, tvalue);
    v.push_back({"text, g[2] not below m", gt.bytes, HE_CHECK, HE_EVALUE,
                 "g[2] is 4, outside 0..3 (m - 1); at byte " + at(gt.at[g0 + 2])});
    // The plus sign stands before g[1] and moves g[2] one byte on, hence the + 1.
    v.push_back({"text, g[2] not below m after a plus sign", plus, HE_CHECK, HE_EVALUE,
                 "g[2] is 4, outside 0..3 (m - 1); at byte " + at(gt.at[g0 + 2] + 1)});
    v.push_back({"binary, g[2] not below m", gb.bytes, HE_CHECK, HE_EVALUE,
                 "g[2] is 4, outside 0..3 (m - 1); at byte " + at(gb.at[g0 + 2])});
    v.push_back({"text, a negative table entry", tt.bytes, HE_CHECK, HE_EVALUE,
                 "T0 row 1 column 98 is -1, outside 0..4 (n - 1); at byte " + at(tt.at[g0 + 5 + 256 + 98])});
    v.push_back({"binary, a negative table entry", tb.bytes, HE_CHECK, HE_EVALUE,
                 "T0 row 1 column 98 is -1, outside 0..4 (n - 1); at byte " + at(tb.at[g0 + 5 + 256 + 98])});
    header big;
    big.d = 3;
    // Three values of at most 2^30 - 1 add up to 3221225469, past 2147483647. With d = 2 the sum
    // would be 2147483646 and still fit, so this case needs d = 3. The fault lies in no single
    // value, so the message names no byte.
    big.m = 1 << 30;
    v.push_back({"m whose sums pass the int range", describe(big, true).bytes, HE_CHECK, HE_EVALUE,
                 "m is 1073741824: a sum of 3 values of g below m can pass the int range"});
    return v;
}

TEST(Hostile, EachDescriptionItsErrorFromMemoryAndFromAFile)
{
    std::string dir = tempdir();
    for (const hostile &c : cases())
        for (int way = 0; way < 3; way++) {
            // Set to a non-null address that is no function, so that the check for null below
            // shows that the loader wrote to it.
            hefunc *f = reinterpret_cast<hefunc *>(&dir);
            heerror err{};
            int rc;
            if (way == 0) {
                rc = heloadmem(&f, c.input.data(), c.input.size(), c.flags, &err);
            } else {
                std::string path = dir + "/d";
                writefile(path, c.input);
                // Both file ways must give the same code and message as the load from memory;
                // HE_COPY may change neither.
                rc = heload(&f, path.c_str(), c.flags | (way == 2 ? HE_COPY : 0), &err);
            }
            EXPECT_EQ(rc, c.code) << c.what << ", way " << way << ": " << err.msg;
            EXPECT_EQ(err.code, c.code) << c.what;
            EXPECT_EQ(std::string(err.msg), c.msg) << c.what << ", way " << way;
            EXPECT_EQ(f, nullptr) << c.what;
            // The pointer is null here, so this also exercises hefree on null.
            hefree(f);
        }
}

// Without HE_CHECK, the values that it refuses load and evaluate.
TEST(Hostile, CheckedValuesLoadWithoutTheCheck)
{
    // Applies to the tables too: each entry is -7, far outside 0 to n - 1, and g[2] is the largest
    // int.
    auto gvalue = [](long long k) { return static_cast<int32_t>(k == 2 ? 2147483647 : -7); };
    built b = describe(header{}, true, -1, gvalue);
    hefunc *f = nullptr;
    ASSERT_EQ(heloadmem(&f, b.bytes.data(), b.bytes.size(), 0, nullptr), HE_OK);
    int v = heeval(f, "abc", 3);
    // With negative values in g a remainder by m = 4 can be negative as well, so the range is -3
    // to 3 and not 0 to 3.
    EXPECT_GT(v, -4);
    EXPECT_LT(v, 4);
    hefree(f);
}

TEST(Hostile, SystemFaultsAndNullPointers)
{
    hefunc *f = nullptr;
    heerror err{};
    EXPECT_EQ(heload(&f, "/nonexistent/desc", 0, &err), HE_ESYS);
    EXPECT_STREQ(err.msg, "the file cannot be opened (No such file or directory)");
    // A directory can be opened but not read, which gives the second of the two system messages.
    EXPECT_EQ(heload(&f, "/", 0, &err), HE_ESYS);
    EXPECT_STREQ(err.msg, "the file cannot be read (Is a directory)");
    EXPECT_EQ(heload(nullptr, "/", 0, &err), HE_EINVAL);
    EXPECT_EQ(heload(&f, nullptr, 0, &err), HE_EINVAL);
    // A null pointer is an error of the caller when the size is not 0, and is told apart from
    // input that is merely too short.
    EXPECT_EQ(heloadmem(&f, nullptr, 5, 0, &err), HE_EINVAL);
    // No record for the error: the code alone.
    EXPECT_EQ(heloadmem(&f, "", 0, 0, nullptr), HE_ESHORT);
    EXPECT_EQ(f, nullptr);
}

// Descriptions at the edges of what the evaluation takes.
TEST(Hostile, EdgesThatLoad)
{
    header empty;  // a range without bytes rejects every non-empty key
    // The smallest byte lies above the largest, so the range is empty and the limits 0 and 255,
    // which refuse -1 and 256 in the table of cases, do not apply.
    empty.minchar = 300;
    empty.maxchar = -4;
    empty.minklen = 0;
    built e = describe(empty, false);
    hefunc *f = nullptr;
    heerror err{};
    ASSERT_EQ(heloadmem(&f, e.bytes.data(), e.bytes.size(), 0, &err), HE_OK) << err.msg;
    EXPECT_EQ(heeval(f, "a", 1), -1);
    // The byte 255 has to be rejected like any other, also where char is signed and holds it as
    // -1.
    EXPECT_EQ(heeval(f, "\xff", 1), -1);
    // No byte can fall outside the range and minklen is 0, so the empty key gets a value.
    EXPECT_GE(heeval(f, "", 0), 0);
    hefree(f);

    // Text integers reduced modulo 2^32; any flag but 0 is binary.
    std::string text = "0\n2 4294967301 4 2.5 1 0 3 0 255 1 7 0 0\n";
    // maxlen is 1 here, so each of the two tables has one row: 5 values of g and 2 * 256 entries.
    // All are 1, below both m and n, and pass HE_CHECK.
    for (int i = 0; i < 5 + 512; i++)
        text += "1 ";
    ASSERT_EQ(heloadmem(&f, text.data(), text.size(), HE_CHECK, &err), HE_OK) << err.msg;
    // 4294967301 is 2^32 + 5, which leaves 5.
    EXPECT_EQ(hehead(f)->n, 5);
    int plain = heeval(f, "ab", 2);
    hefree(f);
    // Signs and any white space read the same values.
    std::string signs = "0\n2 4294967301 4 2.5 1 0 3 0 255 1 7 0 0\n";
    // Gives 0, 1, 1, 0 and so on, spelled with signs, tabs and line ends. The string ones below
    // has the same values as plain digits, so both functions must agree on "ab".
    for (int i = 0; i < 5 + 512; i++)
        signs += i % 3 ? "+1\t" : "-0\r\n";
    std::string ones = "0\n2 4294967301 4 2.5 1 0 3 0 255 1 7 0 0\n";
    for (int i = 0; i < 5 + 512; i++)
        ones += i % 3 ? "1 " : "0 ";
    int values[2];
    for (int i = 0; i < 2; i++) {
        const std::string &t = i ? ones : signs;
        ASSERT_EQ(heloadmem(&f, t.data(), t.size(), 0, &err), HE_OK) << err.msg;
        values[i] = heeval(f, "ab", 2);
        hefree(f);
    }
    EXPECT_EQ(values[0], values[1]);
    // Every value of g is 1, so whichever two are picked the sum is 2, and m is 4.
    EXPECT_EQ(plain, 2 % 4);
    built b = describe(header{}, true);
    // Replaces the first two bytes, the flag and the white space after it, and leaves the binary
    // values as they were. The loaded header then reports binary as 1, not as -1.
    std::string minus = "-1 \t" + b.bytes.substr(2);
    ASSERT_EQ(heloadmem(&f, minus.data(), minus.size(), 0, &err), HE_OK) << err.msg;
    EXPECT_EQ(hehead(f)->binary, 1);
    hefree(f);
}

}  // namespace

namespace {

// Every prefix of a description is cut short, in both encodings.
TEST(Hostile, EveryPrefixEndsShort)
{
    header h;
    h.d = 3;
    for (bool binary : {false, true}) {
        built b = describe(h, binary);
        // In text the last value has one digit and is complete without the white space after it,
        // so the shortest good prefix ends right behind that digit. In binary every byte is
        // needed.
        size_t whole = binary ? b.bytes.size() : b.at.back() + 1;
        for (size_t len = 0; len < whole; len++) {
            hefunc *f = nullptr;
            heerror err{};
            EXPECT_EQ(heloadmem(&f, b.bytes.data(), len, 0, &err), HE_ESHORT)
                << (binary ? "binary" : "text") << ", " << len << " bytes: " << err.msg;
            EXPECT_EQ(f, nullptr);
        }
        hefunc *f = nullptr;
        // The counterpart of the loop: one byte more than the longest refused prefix must load,
        // which shows that the limit is exact.
        EXPECT_EQ(heloadmem(&f, b.bytes.data(), whole, 0, nullptr), HE_OK);
        hefree(f);
    }
}

}  // namespace
