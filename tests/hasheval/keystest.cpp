// The key list: every key found at its index and nothing else, from a file
// and from memory; malformed lists and lists of another function refused
// with the line at fault.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "desc.h"
#include "guard.h"
#include "hasheval.h"
#include "pipe.h"
#include "run.h"

namespace {

// Runs HASHGEN on a list of keys, loads the description it prints with heloadmem, then loads a key
// list against that function and compares helookup and helookupmany with the index expected for
// each string. The order is fixed: the keys need a loaded function, and the destructor of loaded
// frees them before it, also when a failed assertion leaves a test early. Good lists are tried
// with several sources and flags. The bad ones all meet one function of eight keys, so that only
// the list is at fault.
struct loaded {
    hefunc *f = nullptr;
    hekeys *k = nullptr;
    ~loaded()
    {
        hekeysfree(k);
        hefree(f);
    }
};

// The place of a name here is the index that helookup must return. No name is empty, so the empty
// lookups expect -1, and "e" is a prefix of "emu", so a match has to respect the length too.
const std::vector<std::string> animals = {"cat", "dog", "emu", "gnu", "yak", "ox", "antelope", "e"};

// Ends every key with a newline, the last one included, as the loader demands. No keys give an
// empty text, while one empty key gives a single newline.
std::string list(const std::vector<std::string> &keys)
{
    std::string s;
    for (const std::string &k : keys)
        s += k + "\n";
    return s;
}

std::string function(const std::string &keys, const std::vector<std::string> &args = {})
{
    result r = run(HASHGEN, args, keys);
    // EXPECT and not ASSERT, since an ASSERT can only stand in a function that returns void. After
    // a failure the caller goes on with whatever was printed.
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

TEST(keylist, everykeyatitsindexandnootherstring)
{
    std::string dir = tempdir(), keys = list(animals), path = dir + "/keys";
    writefile(path, keys);
    for (const char *d : {"2", "3"})
        for (int way = 0; way < 4; way++) {
            loaded l;
            heerror err{};
            std::string desc = function(keys, {"-d", d, "-r", "3"});
            ASSERT_EQ(heloadmem(&l.f, desc.data(), desc.size(), 0, &err), HE_OK) << err.msg;
            int rc = way == 0   ? heloadkeys(&l.k, l.f, path.c_str(), HE_CHECK, &err)
                     : way == 1 ? heloadkeys(&l.k, l.f, path.c_str(), HE_COPY, &err)
                     : way == 2 ? heloadkeysmem(&l.k, l.f, keys.data(), keys.size(), 0, &err)
                                : heloadkeysmem(&l.k, l.f, keys.data(), keys.size(), HE_INPLACE, &err);
            ASSERT_EQ(rc, HE_OK) << err.msg;
            ASSERT_EQ(hekeycount(l.k), animals.size());
            for (size_t i = 0; i < animals.size(); i++) {
                const std::string &k = animals[i];
                EXPECT_EQ(helookup(l.k, k.data(), k.size()), static_cast<int>(i)) << k;
                // Strings that share the key's value or its bytes.
                std::string nul = k + std::string(1, '\0');
                EXPECT_EQ(helookup(l.k, nul.data(), nul.size()), -1) << k << " and a NUL";
                EXPECT_EQ(helookup(l.k, k.data(), k.size() - 1), -1) << k << " less a byte";
                std::string more = k + "a";
                EXPECT_EQ(helookup(l.k, more.data(), more.size()), -1) << k << "a";
                std::string other = k;
                other[0] = other[0] == 'a' ? 'b' : 'a';
                EXPECT_EQ(helookup(l.k, other.data(), other.size()), -1) << other;
            }
            EXPECT_EQ(helookup(l.k, "", 0), -1);
            EXPECT_EQ(helookup(l.k, nullptr, 0), -1);
            EXPECT_LE(hekeysmemory(l.k), keys.size() + animals.size() * 8 + 256);
        }
}

TEST(keylist, emptylistandonekey)
{
    for (const std::vector<std::string> &keys : {std::vector<std::string>{}, {"solo"}, {""}}) {
        loaded l;
        heerror err{};
        std::string text = list(keys), desc = function(text);
        ASSERT_EQ(heloadmem(&l.f, desc.data(), desc.size(), 0, &err), HE_OK) << err.msg;
        // From memory, and from a file (an empty one maps to no bytes).
        std::string path = tempdir() + "/keys";
        writefile(path, text);
        for (int way = 0; way < 2; way++) {
            hekeysfree(l.k);
            l.k = nullptr;
            ASSERT_EQ(way ? heloadkeys(&l.k, l.f, path.c_str(), HE_CHECK, &err)
                          : heloadkeysmem(&l.k, l.f, text.data(), text.size(), HE_CHECK, &err),
                      HE_OK)
                << err.msg;
            EXPECT_EQ(hekeycount(l.k), keys.size());
            for (const std::string &s : {std::string(), std::string("solo"), std::string("sol")})
                EXPECT_EQ(helookup(l.k, s.data(), s.size()), !keys.empty() && s == keys[0] ? 0 : -1) << s;
        }
    }
}

// An empty list of a function with m = 1, whose every string in range
// gets the value 0: no slot is read for it, and nothing is found.
TEST(keylist, emptylistofafunctionthatgiveszero)
{
    header h;
    h.m = 1;
    h.minklen = 0;
    built b = describe(h, true);
    loaded l;
    heerror err{};
    ASSERT_EQ(heloadmem(&l.f, b.bytes.data(), b.bytes.size(), 0, &err), HE_OK) << err.msg;
    ASSERT_EQ(heloadkeysmem(&l.k, l.f, "", 0, 0, &err), HE_OK) << err.msg;
    for (const char *s : {"", "a", "ab", "abc"}) {
        ASSERT_EQ(heeval(l.f, s, std::strlen(s)), 0) << s;
        EXPECT_EQ(helookup(l.k, s, std::strlen(s)), -1) << s;
    }
}

// count keys of lengths minlen to maxlen (a longer one every longevery),
// each of its number and letters.
std::vector<std::string> keysof(int count, int minlen, int maxlen, int longevery)
{
    std::vector<std::string> v;
    for (int i = 0; i < count; i++) {
        int len = longevery && i % longevery == 0 ? 100 + i % 7 : minlen + i % (maxlen - minlen + 1);
        std::string k = std::to_string(i) + "-";
        while (static_cast<int>(k.size()) < len)
            k += static_cast<char>('a' + (k.size() * 7 + static_cast<size_t>(i)) % 26);
        v.push_back(k.substr(0, static_cast<size_t>(len)));
    }
    return v;
}

// Six keys of each length from minlen to maxlen.
std::vector<std::string> everylength(int minlen, int maxlen)
{
    std::vector<std::string> v;
    for (int len = minlen; len <= maxlen; len++)
        for (int j = 0; j < 6; j++) {
            std::string k;
            for (int p = 0; p < len; p++)
                k += static_cast<char>('a' + (len * 7 + j * 5 + p * 3) % 26);
            v.push_back(k);
        }
    return v;
}

// Key sets of every slot layout: records alone (short keys), slots of 16
// and of 32 bytes, and slots with a few keys too long for them.
const std::vector<std::vector<std::string>> &layouts()
{
    static const std::vector<std::vector<std::string>> sets = {
        keysof(200, 3, 5, 0), keysof(200, 9, 15, 0), keysof(200, 25, 31, 0), keysof(200, 9, 14, 50),
        keysof(200, 26, 31, 40), keysof(50, 200, 300, 0),
        // Keys of exactly a slot's width, the longest going to the pool.
        keysof(200, 9, 16, 0), keysof(200, 25, 32, 0),
        // Every length up to past a slot's width.
        everylength(1, 15), everylength(16, 40),
    };
    return sets;
}

TEST(keylist, everyslotlayout)
{
    const std::vector<std::vector<std::string>> &sets = layouts();
    for (const std::vector<std::string> &keys : sets) {
        std::string text = list(keys), desc = function(text, {"-r", "1"});
        size_t bytes = 0;
        for (const std::string &k : keys)
            bytes += k.size();
        for (int flags : {0, static_cast<int>(HE_INPLACE)}) {
            loaded l;
            heerror err{};
            ASSERT_EQ(heloadmem(&l.f, desc.data(), desc.size(), 0, &err), HE_OK) << err.msg;
            ASSERT_EQ(heloadkeysmem(&l.k, l.f, text.data(), text.size(), flags, &err), HE_OK) << err.msg;
            // Each key, and strings of its bytes that are not keys.
            std::vector<std::string> probe;
            std::vector<int> want;
            for (size_t i = 0; i < keys.size(); i++) {
                std::string k = keys[i], other = k;
                other.back() = other.back() == 'z' ? 'y' : 'z';
                probe.insert(probe.end(), {k, other, k.substr(0, k.size() - 1)});
                want.insert(want.end(), {static_cast<int>(i), -1, -1});
            }
            // Each at the end of a page that cannot be read.
            pagekeys at(probe);
            for (size_t i = 0; i < probe.size(); i++)
                EXPECT_EQ(helookup(l.k, at.key[i], at.len[i]), want[i]) << probe[i];
            // The same at once, in calls of every size around the runs of
            // helookupmany, with a null key among them.
            std::vector<const void *> key = at.key;
            std::vector<size_t> len = at.len;
            key.push_back(nullptr);
            len.push_back(0);
            want.push_back(-1);
            std::vector<int> out(key.size(), -2);
            for (size_t at = 0, call = 0; at < key.size(); call++) {
                size_t c = std::min(key.size() - at, size_t{1} << call % 8);
                helookupmany(l.k, c, key.data() + at, len.data() + at, out.data() + at);
                at += c;
            }
            EXPECT_EQ(out, want) << keys[0];
            // Its bytes and 8 bytes a key, and its own record.
            EXPECT_LE(hekeysmemory(l.k), bytes + 8 * keys.size() + 256) << keys[0];
        }
    }
}

// Every byte of a key compared: the list that the function is loaded
// with holds, on each key's line, the key with one byte changed, so that a
// key finds on its line a string unlike it there alone, and must miss.
TEST(keylist, everybytecompared)
{
    for (const std::vector<std::string> &keys : layouts()) {
        std::string desc = function(list(keys), {"-r", "1"});
        size_t longest = 0;
        for (const std::string &k : keys)
            longest = std::max(longest, k.size());
        for (size_t at = 0; at < longest; at++)
            for (int flags : {0, static_cast<int>(HE_INPLACE)}) {
                std::vector<std::string> changed = keys;
                for (std::string &k : changed)
                    if (at < k.size())
                        k[at] = k[at] == 'q' ? 'r' : 'q';
                std::string text = list(changed);
                loaded l;
                heerror err{};
                ASSERT_EQ(heloadmem(&l.f, desc.data(), desc.size(), 0, &err), HE_OK) << err.msg;
                ASSERT_EQ(heloadkeysmem(&l.k, l.f, text.data(), text.size(), flags, &err), HE_OK) << err.msg;
                for (size_t i = 0; i < keys.size(); i++)
                    EXPECT_EQ(helookup(l.k, keys[i].data(), keys[i].size()), at < keys[i].size() ? -1 : static_cast<int>(i))
                        << keys[i] << ", byte " << at;
            }
    }
}

struct badlist {
    const char *what;
    std::string keys;
    int flags;
    std::string msg;
    // The byte where the fault lies, or -1 when the number of keys is wrong and no single byte is
    // to blame.
    long long byte;
};

TEST(keylist, badlistsnametheirline)
{
    std::string keys = list(animals);
    std::string desc = function(keys, {"-r", "3"});
    std::vector<std::string> swapped = animals;
    std::swap(swapped[2], swapped[5]);
    std::string nul = keys;
    nul[9] = '\0';  // in "emu", line 3
    const badlist cases[] = {
        {"no newline at the end", keys.substr(0, keys.size() - 1), 0,
         "line 8 does not end with a newline", static_cast<long long>(keys.size() - 2)},
        {"a NUL byte", nul, 0, "line 3 holds a NUL byte, at byte 9", 9},
        {"a key too many", keys + "zebra\n", 0, "the list goes on past the function's 8 keys (its m) at line 9",
         static_cast<long long>(keys.size())},
        {"an empty line too many", keys + "\n", 0, "the list goes on past the function's 8 keys (its m) at line 9",
         static_cast<long long>(keys.size())},
        {"no keys", "", 0, "the list has 0 keys, the function 8 (its m)", -1},
        {"a key too few", list({animals.begin(), animals.end() - 1}), 0,
         "the list has 7 keys, the function 8 (its m)", -1},
        {"a key too long", list({"a", "b", "c", "d", "e", "f", "g", std::string(4096, 'h')}), 0,
         "line 8 is longer than 4095 bytes", 14},
        {"a last line too long, without its newline", list({"a", "b", "c", "d", "e", "f", "g"}) + std::string(5000, 'h'),
         0, "line 8 is longer than 4095 bytes", 14},
        {"a NUL past a line's 4095 bytes", list({"a", "b", std::string(4100, 'c') + std::string(1, '\0'), "d"}), 0,
         "line 3 is longer than 4095 bytes", 4},
        {"keys out of their order", list(swapped), HE_CHECK, "the key on line 3 has the value 5, not 2", 8},
    };
    loaded l;
    heerror err{};
    ASSERT_EQ(heloadmem(&l.f, desc.data(), desc.size(), 0, &err), HE_OK) << err.msg;
    std::string dir = tempdir();
    for (const badlist &c : cases)
        for (int way = 0; way < 4; way++) {
            hekeys *k = reinterpret_cast<hekeys *>(&err);
            std::string path = dir + "/keys";
            writefile(path, c.keys);
            int rc = way == 0   ? heloadkeysmem(&k, l.f, c.keys.data(), c.keys.size(), c.flags, &err)
                     : way == 3 ? throughpipe(c.keys, [&](int fd) { return heloadkeysfd(&k, l.f, fd, c.flags, &err); })
                                : heloadkeys(&k, l.f, path.c_str(), c.flags | (way == 2 ? HE_COPY : 0), &err);
            EXPECT_EQ(rc, HE_EKEYS) << c.what << ", way " << way << ": " << err.msg;
            EXPECT_EQ(std::string(err.msg), c.msg) << c.what;
            EXPECT_EQ(err.byte, c.byte) << c.what;
            EXPECT_EQ(k, nullptr) << c.what;
        }
    // Out of order is only seen with the check: the keys are then misses.
    std::string text = list(swapped);
    hekeys *k = nullptr;
    ASSERT_EQ(heloadkeysmem(&k, l.f, text.data(), text.size(), 0, &err), HE_OK);
    EXPECT_EQ(helookup(k, "emu", 3), -1);
    EXPECT_EQ(helookup(k, "cat", 3), 0);
    hekeysfree(k);
    EXPECT_EQ(heloadkeys(&k, l.f, "/nonexistent/keys", 0, &err), HE_ESYS);
    EXPECT_STREQ(err.msg, "the file cannot be opened (No such file or directory)");
}

}  // namespace
