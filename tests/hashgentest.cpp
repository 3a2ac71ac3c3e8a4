// hashgen below the command line: the key count at which the sums of g
// could overflow an int, the size of g, keys shown as C string literals,
// the choice of maxlen against keyclash's check at every maxlen, the
// header's bounds of the keys, and functions for keys that some n would
// bind to one place.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "write.h"
#include "maxlen.h"
#include "peel.h"
#include "range.h"
#include "seed.h"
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

keyset *keysof(const std::vector<std::string> &keys)
{
    keyset *ks = newkeys();
    for (const auto &k : keys) {
        std::string line = k + "\n";
        savekey(ks, reinterpret_cast<unsigned char *>(line.data()), line.size());
    }
    return ks;
}

// The smallest maxlen at which keyclash's check finds no conflict.
int32_t smallestfree(const keyset *ks)
{
    int32_t m = 1;
    while (m < ks->longest && findclash(ks, m).found)
        m++;
    return m;
}

// One key and copies of it with the bytes at distance k apart swapped, for
// each k: a pair conflicts at exactly the divisors of its k.
std::vector<std::string> swapped(size_t len, size_t most, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string key;
    for (size_t i = 0; i < len; i++)
        key += static_cast<char>('a' + i % 26);
    std::shuffle(key.begin(), key.end(), rng);
    std::vector<std::string> keys = {key};
    for (size_t k = 1; k <= most; k++) {
        std::string other = key;
        size_t at = rng() % (len - k);
        std::swap(other[at], other[at + k]);
        keys.push_back(other);
    }
    return keys;
}

std::vector<std::string> permutations(std::string s)
{
    std::vector<std::string> v;
    std::sort(s.begin(), s.end());
    do
        v.push_back(s);
    while (std::next_permutation(s.begin(), s.end()));
    return v;
}

// The candidates' sort: stable, and by every bit asked for, on values
// alike in most of their bits, where a bit left out would show.
TEST(maxlen, radixsortbyeverybit)
{
    std::mt19937_64 r(3);
    for (auto [sh, b] : {std::pair{30, 34}, {32, 32}, {0, 64}, {63, 1}, {5, 13}})
        for (size_t n : {0, 1, 2, 1000}) {
            int shift = sh, bits = b;
            std::vector<uint64_t> v(n), spare(n);
            std::vector<size_t> at(countsize);
            for (uint64_t &x : v)
                x = uint64_t{1} << (r() % 64) | uint64_t{1} << (r() % 64) | (r() & 3);
            uint64_t mask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
            std::vector<uint64_t> want = v;
            std::stable_sort(want.begin(), want.end(),
                             [&](uint64_t x, uint64_t y) { return (x >> shift & mask) < (y >> shift & mask); });
            radixsort(v.data(), n, spare.data(), at.data(), shift, bits);
            EXPECT_EQ(v, want) << "shift " << shift << ", bits " << bits << ", " << n << " values";
        }
}

// The choice of maxlen is keyclash's smallest free one, and a repeated key
// is refused with the pair keyclash names, on lists whose conflicts lie in
// small classes (taken pair by pair), in large ones (checked together), in
// both, and apart in the list.
TEST(maxlen, smallestfreeasthecheck)
{
    std::vector<std::vector<std::string>> lists = {
        {},
        {"solo"},
        {"abcd", "zz", "yy", "cbad", "q"},                  // apart: free at 3
        swapped(30, 20, 1),                                 // a pair for every maxlen to 20
        swapped(200, 150, 2),
        permutations("abcde"),                              // one class of 120
        permutations("aabbc"),
        {"ab", "ba"},                                       // one pair, free at 2
        {"xabc", "xbac", "q"},
        {"ab", "ba", "xy", "ab"},                           // a repeat beside an anagram
        {"ab", "ab"},
    };
    std::mt19937 rng(17);
    // Classes of shuffles of one key over two letters: their pairs can
    // conflict at nearly every maxlen, and seldom do.
    for (int round = 0; round < 20; round++) {
        std::vector<std::string> keys;
        for (int cls = 0; cls < 6; cls++) {
            std::string key;
            for (int i = 0; i < 24; i++)
                key += "ab"[rng() % 2];
            for (int k = 0; k < 8; k++) {
                std::shuffle(key.begin(), key.end(), rng);
                if (std::find(keys.begin(), keys.end(), key) == keys.end())
                    keys.push_back(key);
            }
        }
        lists.push_back(keys);
    }
    for (int round = 0; round < 300; round++) {
        std::vector<std::string> keys;
        size_t count = 2 + rng() % 60, alphabet = 2 + rng() % 3, longest = 1 + rng() % 10;
        for (size_t i = 0; i < count; i++) {
            std::string k;
            for (size_t len = rng() % (longest + 1); k.size() < len;)
                k += static_cast<char>('a' + rng() % alphabet);
            keys.push_back(k);
        }
        if (round % 3 == 0) {  // a large class among them
            std::vector<std::string> p = permutations(round % 2 ? "abcab" : "bcdd");
            keys.insert(keys.begin() + static_cast<long>(rng() % keys.size()), p.begin(), p.end());
        }
        lists.push_back(keys);
    }
    for (size_t l = 0; l < lists.size(); l++) {
        keyset *ks = keysof(lists[l]);
        int32_t top = std::max(ks->longest, 1);
        // Teams of one to three find the candidates.
        candidates c = anagrams(ks, 1 + static_cast<int>(l % 3));
        clash repeat = findclash(ks, top);
        clash k = conflictat(ks, c, top);
        ASSERT_EQ(k.found, repeat.found) << "list " << l;
        if (k.found) {
            EXPECT_EQ(k.first, repeat.first) << "list " << l;
            EXPECT_EQ(k.second, repeat.second) << "list " << l;
        } else {
            EXPECT_EQ(firstfree(c), smallestfree(ks)) << "list " << l;
            for (int32_t m = 1; m <= top; m++) {
                clash want = findclash(ks, m);
                clash got = conflictat(ks, c, m);
                ASSERT_EQ(got.found, want.found) << "list " << l << " maxlen " << m;
                if (got.found) {
                    EXPECT_EQ(got.first, want.first) << "list " << l;
                    EXPECT_EQ(got.second, want.second) << "list " << l;
                }
            }
        }
        freecandidates(c);
        freekeys(ks);
    }
    keyset *ks = keysof(swapped(30, 20, 1));
    candidates c = anagrams(ks, 2);
    EXPECT_EQ(firstfree(c), 21);
    freecandidates(c);
    freekeys(ks);
}

// A list whose parts are large enough for the radix sort, by a team of two,
// with a pair far apart that conflicts below maxlen 3; and by a team with
// members of one part, whose scratch is too small for it.
TEST(maxlen, largelistasthecheck)
{
    std::mt19937 rng(23);
    std::set<std::string> seen;
    std::vector<std::string> keys;
    while (keys.size() < 400000) {
        std::string k;
        for (int i = 0; i < 16; i++)
            k += static_cast<char>('a' + rng() % 26);
        if (seen.insert(k).second)
            keys.push_back(k);
    }
    keys[1000] = "abcd";
    keys[390000] = "cbad";
    keyset *ks = keysof(keys);
    for (int jobs : {2, 160}) {
        candidates c = anagrams(ks, jobs);
        EXPECT_EQ(firstfree(c), smallestfree(ks)) << jobs;
        EXPECT_EQ(firstfree(c), 3) << jobs;
        freecandidates(c);
    }
    freekeys(ks);
}

// Anagram pairs far apart, in a list whose parts take the radix sort:
// each pair lies in one class, for a team of two and for members of one
// part.
TEST(maxlen, farpairsinoneclass)
{
    constexpr size_t half = 150000;
    std::mt19937 rng(29);
    std::set<std::string> seen;
    std::vector<std::string> keys(2 * half);
    for (size_t i = 0; i < half;) {
        std::string k;
        for (int j = 0; j < 8; j++)
            k += static_cast<char>('a' + rng() % 26);
        std::string r(k.rbegin(), k.rend());
        if (r != k && seen.insert(k).second && seen.insert(r).second) {
            keys[i] = k;
            keys[half + i++] = r;
        }
    }
    keyset *ks = keysof(keys);
    for (int jobs : {2, 160}) {
        candidates c = anagrams(ks, jobs);
        ASSERT_FALSE(c.repeat);
        std::vector<size_t> cls(keys.size() + 1, SIZE_MAX);
        for (size_t k = 0; k < c.classes; k++)
            for (size_t j = c.start[k]; j < c.start[k + 1]; j++)
                cls[static_cast<size_t>(c.line[j])] = k;
        size_t split = 0;
        for (size_t i = 1; i <= half; i++)
            split += cls[i] == SIZE_MAX || cls[i] != cls[half + i];
        EXPECT_EQ(split, 0u) << jobs;
        freecandidates(c);
    }
    freekeys(ks);
}

// Keys whose byte counts in every row agree modulo a small n share their
// positions under every table: n is never that small, so every list that
// keyclash accepts gets a function, for both d, even when no failed try
// makes g grow.
TEST(generate, keysboundatsmalln)
{
    std::vector<std::vector<std::string>> lists = {
        {"a", "aaaaaaa"},
        {"", "aaaaaa"},
        {"x", "x      "},
        {"ab", "abababababababab", "b"},
        {"x", "xx", "xxx"},  // one byte value, not the empty list's 'a'
    };
    for (const auto &keys : lists)
        for (int d : {2, 3}) {
            for (int jobs : {1, 3}) {
                keyset *ks = keysof(keys);
                ASSERT_FALSE(findclash(ks, 1).found);
                function f = newfunction(d, 1, rangeof(ks, jobs), keys.size());
                sizing size = {firstratio(d), 1.0, leastn(f.range.maxklen, 1)};
                ASSERT_TRUE(generate(ks, f, size, 42, 100, jobs)) << keys[1] << " d " << d;
                for (size_t i = 0; i < keys.size(); i++) {
                    uint32_t pos[3];
                    positions(f, ks->first[i], pos);
                    int64_t sum = 0;
                    for (int t = 0; t < d; t++) {
                        ASSERT_GE(f.g[pos[t]], 0);
                        ASSERT_LT(f.g[pos[t]], f.m);
                        sum += f.g[pos[t]];
                    }
                    EXPECT_EQ(sum % f.m, static_cast<int64_t>(i)) << keys[i] << " d " << d;
                }
                freefunction(f);
                freekeys(ks);
            }
        }
}

// Whether every key gets its index from f.
bool everyvalue(const std::vector<unsigned char *> &keys, const function &f)
{
    for (size_t i = 0; i < keys.size(); i++) {
        uint32_t pos[3];
        positions(f, keys[i], pos);
        int64_t sum = 0;
        for (int t = 0; t < f.d; t++)
            sum += f.g[pos[t]];
        if (sum % f.m != static_cast<int64_t>(i))
            return false;
    }
    return true;
}

// count keys (below 90,000) of 6 bytes, no two equal, NUL-ended end to end in text, as a
// reader of a file leaves them, or in two runs from key gap on; and the
// set of their addresses.
keyset *endtoend(std::vector<unsigned char> &text, size_t count, size_t gap = SIZE_MAX)
{
    text.assign(count * 7 + 1, 0);
    keyset *ks = newkeys();
    ks->first = static_cast<unsigned char **>(xmalloc(count * sizeof(unsigned char *)));
    ks->last = ks->limit = ks->first + count;
    ks->longest = 6;
    for (size_t i = 0; i < count; i++) {
        ks->first[i] = text.data() + 7 * i + (i >= gap);
        std::string key = "k" + std::to_string(10000 + i);
        std::copy(key.begin(), key.end(), ks->first[i]);
    }
    return ks;
}

// A degree that outgrows the bits of a vertex word sends the try to wider
// words: with one bit, every vertex of two edges does.  The function is the
// same for any width and team.
TEST(generate, degreesoutgrowtheirbits)
{
    std::vector<unsigned char> text;
    keyset *ks = endtoend(text, 3000);
    std::vector<int32_t> want;
    for (int bits : {0, 1, 3})
        for (int jobs : {1, 3}) {
            function f = newfunction(3, 6, rangeof(ks, jobs), keycount(ks));
            sizing size = {firstratio(3), growth(3), leastn(f.range.maxklen, 6), bits};
            ASSERT_TRUE(generate(ks, f, size, 7, 100, jobs)) << bits;
            std::vector<int32_t> g(f.g, f.g + f.n);
            if (want.empty())
                want = g;
            EXPECT_EQ(g, want) << bits << " bits, " << jobs << " jobs";
            EXPECT_TRUE(everyvalue({ks->first, ks->last}, f)) << bits << " bits, " << jobs << " jobs";
            freefunction(f);
        }
    freekeys(ks);
}

// Keys that lie end to end lose their addresses while the tables are drawn
// and get the same back, or none when they are not kept; the tries after
// the first find them from the marks, members starting within a mark's
// keys.  Keys that lie apart keep their array.
TEST(generate, keysletgoandfoundagain)
{
    std::vector<unsigned char> text;
    std::vector<std::string> apart;
    for (size_t i = 0; i < 9000; i++)
        apart.push_back("k" + std::to_string(100000 + i));
    for (bool together : {true, false})
        for (bool keep : {true, false})
            for (int jobs : {1, 3}) {
                keyset *ks = together ? endtoend(text, 9000) : keysof(apart);
                std::vector<unsigned char *> was(ks->first, ks->last);
                unsigned char **array = ks->first;
                function f = newfunction(3, 7, rangeof(ks, jobs), keycount(ks));
                // Too small a g at first: the first tries fail.
                sizing size = {1.0, 1.05, leastn(f.range.maxklen, 7)};
                ASSERT_TRUE(generate(ks, f, size, 7, 100, jobs, keep));
                EXPECT_GT(f.tries, 1);
                std::string what = std::to_string(together) + " " + std::to_string(keep) + " " + std::to_string(jobs);
                if (together && !keep)
                    EXPECT_EQ(keycount(ks), 0u) << what;
                else
                    EXPECT_EQ(std::vector<unsigned char *>(ks->first, ks->last), was) << what;
                if (!together) {
                    EXPECT_EQ(ks->first, array) << what;
                }
                EXPECT_TRUE(everyvalue(was, f)) << what;
                freefunction(f);
                freekeys(ks);
            }
}

// One key, and a last mark of one key, get their addresses back; keys in
// two runs, the break where the second member's share starts, keep theirs.
TEST(generate, keysatamarksedge)
{
    struct {
        size_t count, gap;
    } cases[] = {{1, SIZE_MAX}, {4097, SIZE_MAX}, {6000, 3000}};
    for (const auto &c : cases) {
        std::vector<unsigned char> text;
        keyset *ks = endtoend(text, c.count, c.gap);
        std::vector<unsigned char *> was(ks->first, ks->last);
        unsigned char **array = ks->first;
        function f = newfunction(3, 6, rangeof(ks, 2), c.count);
        sizing size = {1.0, 1.05, leastn(f.range.maxklen, 6)};
        ASSERT_TRUE(generate(ks, f, size, 7, 100, 2)) << c.count;
        EXPECT_EQ(std::vector<unsigned char *>(ks->first, ks->last), was) << c.count;
        if (c.gap < c.count) {
            EXPECT_EQ(ks->first, array);
        }
        EXPECT_TRUE(everyvalue(was, f)) << c.count;
        freefunction(f);
        freekeys(ks);
    }
}

// A room made ahead holds the positions: generate takes it, and finds the
// function it finds without one.
TEST(generate, roomtaken)
{
    std::vector<std::string> words;
    for (size_t i = 0; i < 5000; i++)
        words.push_back("w" + std::to_string(i * 7919 % 100003));
    for (int jobs : {1, 3}) {
        std::vector<std::vector<int32_t>> gs;
        for (bool ahead : {false, true}) {
            keyset *ks = keysof(words);
            std::vector<unsigned char *> keys(ks->first, ks->last);
            function f = newfunction(3, 4, rangeof(ks, jobs), keycount(ks));
            sizing size = {1.0, 1.05, leastn(f.range.maxklen, 4)};
            uint32_t *room = ahead ? edgeroom(keycount(ks), 3, jobs) : nullptr;
            ASSERT_TRUE(generate(ks, f, size, 11, 100, jobs, true, &room));
            EXPECT_EQ(room, nullptr) << jobs;
            EXPECT_TRUE(everyvalue(keys, f)) << jobs;
            gs.emplace_back(f.g, f.g + f.n);
            freefunction(f);
            freekeys(ks);
        }
        EXPECT_EQ(gs[0], gs[1]) << jobs;
    }
}

// The seed against its words read a byte at a time: the length, then eight
// bytes a word, little-endian, the last word the rest.  Every length to 40
// at every offset from an aligned word, one key a set and all in one.
TEST(seed, wordsasdefined)
{
    auto add = [](uint64_t h, uint64_t v) { return mix(h ^ (v + 0x9e3779b97f4a7c15u)); };
    std::vector<unsigned char> text(8 * 41 * 48);
    for (size_t i = 0; i < text.size(); i++)
        text[i] = static_cast<unsigned char>(i * 37 % 255 + 1);
    std::vector<unsigned char *> all;
    uint64_t whole = add(0, 5);
    for (size_t at = 0; at < 8; at++)
        for (size_t len = 0; len <= 40; len++) {
            unsigned char *key = text.data() + (at * 41 + len) * 48 + at;
            key[len] = 0;
            uint64_t h = add(0, 5);
            for (uint64_t *x : {&h, &whole}) {
                *x = add(*x, len);
                for (size_t i = 0; i < len; i += 8) {
                    uint64_t w = 0;
                    for (size_t j = i; j < std::min(len, i + 8); j++)
                        w |= static_cast<uint64_t>(key[j]) << (8 * (j - i));
                    *x = add(*x, w);
                }
            }
            unsigned char *one[] = {key};
            keyset ks{one, one + 1, one + 1, static_cast<int32_t>(len), nullptr};
            EXPECT_EQ(keyseed(&ks, 5), static_cast<int32_t>(h >> 33)) << at << " " << len;
            all.push_back(key);
        }
    keyset ks{all.data(), all.data() + all.size(), all.data() + all.size(), 40, nullptr};
    EXPECT_EQ(keyseed(&ks, 5), static_cast<int32_t>(whole >> 33));
}

// The header's bounds: the lengths and the bytes the keys hold, the same
// for any team; keys without bytes, and an empty list, get 'a'..'a'.
TEST(range, boundsofthekeys)
{
    struct {
        std::vector<std::string> keys;
        keyrange want;
    } cases[] = {
        {{}, {1, 0, 'a', 'a'}},
        {{"", ""}, {0, 0, 'a', 'a'}},
        {{"x", "xx", "xxx"}, {1, 3, 'x', 'x'}},
        {{"b", "", "zz"}, {0, 2, 'b', 'z'}},
        {{"\xff\xff\xff", "\x01"}, {1, 3, 1, 255}},
        {{"\x01\x01"}, {2, 2, 1, 1}},
    };
    for (const auto &c : cases)
        for (int jobs : {1, 4}) {
            keyset *ks = keysof(c.keys);
            keyrange r = rangeof(ks, jobs);
            std::string what = std::to_string(c.keys.size()) + " keys, jobs " + std::to_string(jobs);
            EXPECT_EQ(r.minklen, c.want.minklen) << what;
            EXPECT_EQ(r.maxklen, c.want.maxklen) << what;
            EXPECT_EQ(r.minchar, c.want.minchar) << what;
            EXPECT_EQ(r.maxchar, c.want.maxchar) << what;
            freekeys(ks);
        }
}

// Each failed try raises n by the growth, from the ratio, never below the
// least.
TEST(generate, trysizes)
{
    sizing s = {2.0, 1.25, 0};
    EXPECT_EQ(trysize(s, 100, 2, 1), 202);
    EXPECT_EQ(trysize(s, 100, 2, 2), 252);
    EXPECT_EQ(trysize(s, 100, 2, 3), 315);
    EXPECT_EQ(trysize(s, 100, 2, 7), 765);    // 2 * 1.25^6 = 7.63, below 4 * 2
    EXPECT_EQ(trysize(s, 100, 2, 100), 765);  // 9.54 would pass it
    s.least = 400;
    EXPECT_EQ(trysize(s, 100, 2, 2), 400);
    EXPECT_EQ(leastn(7, 1), 8);
    EXPECT_EQ(leastn(7, 3), 4);
    EXPECT_EQ(leastn(0, 1), 1);
}

}  // namespace
