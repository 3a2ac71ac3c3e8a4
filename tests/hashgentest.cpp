// hashgen's limits and quoting, below the command line: the key count at
// which the sums of g could overflow an int, the size of g, and keys shown
// as C string literals.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "hashgen.h"
#include "sizes.h"

namespace {

TEST(limits, sumsofgfitanint)
{
    for (int d : {2, 3}) {
        // With m keys the values of g are below m: d of them add up to at
        // most d (m - 1), which must fit; one key more must not.
        auto m = static_cast<int64_t>(maxkeys(d));
        EXPECT_LE(d * (m - 1), INT_MAX) << d;
        EXPECT_GT(d * m, INT_MAX) << d;
    }
    EXPECT_EQ(maxkeys(3), 715827883u);
    EXPECT_EQ(maxkeys(2), 1073741824u);
}

TEST(limits, gsize)
{
    EXPECT_EQ(gsize(0, 3, 1.23), 3);
    EXPECT_EQ(gsize(0, 2, 2.09), 2);
    EXPECT_EQ(gsize(4, 2, 2.09), 11);
    EXPECT_EQ(gsize(100, 3, 1.23), 126);
    EXPECT_EQ(gsize(1000000000, 3, 2.5), -1);
    // ceil(2.5 * 858993458) + 3 = 2147483648: one past the int range.
    EXPECT_EQ(gsize(858993458, 3, 2.5), -1);
    EXPECT_EQ(gsize(858993458, 2, 2.5), 2147483647);
}

TEST(quote, everybytevisible)
{
    struct {
        std::string key, want;
    } cases[] = {
        {"plain", "\"plain\""},
        {"", "\"\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\n\r\t", "\"\\n\\r\\t\""},
        {std::string("\x01\x7f\x80\xff", 4), "\"\\001\\177\\200\\377\""},
        {"\x01" "7", "\"\\0017\""},   // three octal digits: the 7 is its own byte
        {"?\?=?", "\"?\\?=?\""},       // no trigraph
        {"a?b", "\"a?b\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cquote(reinterpret_cast<const unsigned char *>(c.key.data()), c.key.size()), c.want) << c.want;
}

}  // namespace
