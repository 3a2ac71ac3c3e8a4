// The library's value against the compiled output of hashout -s, string by
// string: for the test descriptions and for hashgen's functions of every
// shape, loaded in every way, text and binary.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "desc.h"
#include "guard.h"
#include "hasheval.h"
#include "lines.h"
#include "oracle.h"
#include "run.h"

namespace {

// Strings to try on a function: its keys, then strings over its byte
// range and a little past it, of every length around the range of its
// keys, a NUL inside, and bytes out of range.
std::vector<std::string> probes(const heheader &h, const std::vector<std::string> &keys)
{
    std::vector<std::string> v = keys;
    std::mt19937 r(7);
    int lo = std::max(1, h.minchar - 2), hi = std::min(255, std::max(h.maxchar, lo) + 2);
    int longest = std::min(std::max(h.maxklen, 0), 300) + 2;
    for (int len = 0; len <= longest; len++)
        for (int k = 0; k < 6; k++) {
            std::string s;
            for (int i = 0; i < len; i++) {
                int b = k < 3 ? std::max(h.minchar, 1) + int(r() % unsigned(std::max(1, h.maxchar - std::max(h.minchar, 1) + 1)))
                              : lo + int(r() % unsigned(hi - lo + 1));
                s += static_cast<char>(b == '\n' ? b + 1 : b);
            }
            v.push_back(s);
        }
    for (const std::string &k : keys) {
        if (k.empty())
            continue;
        v.push_back(k.substr(0, k.size() - 1));
        v.push_back(k + k.back());
        v.push_back(k.substr(0, 1) + std::string(1, '\0') + k.substr(1));
        v.push_back(k + std::string(1, '\0') + "tail");
        v.push_back(std::string(1, static_cast<char>(0xff)) + k);
        if (v.size() > 400)
            break;
    }
    v.push_back(std::string(1, '\0'));
    v.push_back(std::string(4000, 'a'));
    return v;
}

// heevalmany's values for the keys, in calls of every size around its
// blocks.
std::vector<long> many(const hefunc *f, const std::vector<const void *> &key, const std::vector<size_t> &len)
{
    std::vector<int> out(key.size());
    for (size_t at = 0, call = 0; at < key.size(); call++) {
        size_t c = std::min(key.size() - at, size_t{1} << call % 7);
        heevalmany(f, c, key.data() + at, len.data() + at, out.data() + at);
        at += c;
    }
    return {out.begin(), out.end()};
}

std::vector<long> many(const hefunc *f, const std::vector<std::string> &strings)
{
    std::vector<const void *> key;
    std::vector<size_t> len;
    for (const std::string &s : strings) {
        key.push_back(s.data());
        len.push_back(s.size());
    }
    return many(f, key, len);
}

// The library's values for the strings, under every way of loading, plain
// and packed, the last two through heevalmany; each way must agree with
// the first.
std::vector<long> libvalues(const std::string &desc, const std::string &dir,
                            const std::vector<std::string> &strings, heheader &h)
{
    std::string path = dir + "/lib.desc";
    writefile(path, desc);
    std::vector<long> first;
    const int ways = 8;
    for (int way = 0; way < ways; way++) {
        hefunc *f = nullptr;
        heerror err{};
        int rc = way == 0   ? heload(&f, path.c_str(), 0, &err)
                 : way == 1 ? heload(&f, path.c_str(), HE_COPY, &err)
                 : way == 2 ? heloadmem(&f, desc.data(), desc.size(), 0, &err)
                 : way == 3 ? heloadmem(&f, desc.data(), desc.size(), HE_INPLACE, &err)
                 : way == 4 ? heload(&f, path.c_str(), HE_PACK, &err)
                 : way == 5 ? heloadmem(&f, desc.data(), desc.size(), HE_INPLACE | HE_PACK, &err)
                 : way == 6 ? heload(&f, path.c_str(), HE_COPY, &err)
                            : heloadmem(&f, desc.data(), desc.size(), HE_PACK, &err);
        EXPECT_EQ(rc, HE_OK) << "way " << way << ": " << err.msg;
        if (rc != HE_OK)
            return {};
        h = *hehead(f);
        std::vector<long> v;
        if (way < ways - 2)
            for (const std::string &s : strings)
                v.push_back(heeval(f, s.data(), s.size()));
        else
            v = many(f, strings);
        hefree(f);
        if (way == 0)
            first = v;
        else
            EXPECT_EQ(v, first) << "way " << way;
    }
    return first;
}

// Compares the library with the compiled function on the strings.
void compare(const std::string &what, const std::string &desc, const std::vector<std::string> &keys,
             const std::vector<std::string> &extra = {})
{
    std::string dir = tempdir();
    heheader h{};
    {
        hefunc *f = nullptr;
        heerror err{};
        ASSERT_EQ(heloadmem(&f, desc.data(), desc.size(), 0, &err), HE_OK) << what << ": " << err.msg;
        h = *hehead(f);
        hefree(f);
    }
    std::vector<std::string> strings = probes(h, keys);
    strings.insert(strings.end(), extra.begin(), extra.end());
    result out = run(HASHOUT, {"-s"}, desc);
    ASSERT_EQ(out.status, 0) << what << ": " << out.err;
    writefile(dir + "/hash.c", out.out);
    result cc = compilelookup(dir + "/hash.c", false, dir + "/lookup");
    ASSERT_EQ(cc.status, 0) << what << ": " << cc.err;
    std::vector<long> want = lookup(dir + "/lookup", strings);
    ASSERT_EQ(want.size(), strings.size()) << what;
    std::vector<long> got = libvalues(desc, dir, strings, h);
    ASSERT_EQ(got.size(), strings.size()) << what;
    for (size_t i = 0; i < strings.size(); i++)
        EXPECT_EQ(got[i], want[i]) << what << ": string " << i << " \"" << strings[i] << "\" (length "
                                   << strings[i].size() << ")";
    // The keys have their line's value.
    for (size_t i = 0; i < keys.size(); i++)
        EXPECT_EQ(got[i], static_cast<long>(i)) << what << ": key " << keys[i];
}

// The binary encoding of a text description, by hashgen -b on the same
// keys, so that both encodings of each function are compared.
std::string hashgen(const std::vector<std::string> &args, const std::string &keys)
{
    result r = run(HASHGEN, args, keys);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

struct keyset {
    const char *name;
    std::vector<std::string> args;  // hashgen's options
    std::vector<std::string> keys;
};

std::vector<std::string> words(size_t count, int minlen, int maxlen, int lo, int hi, unsigned seed)
{
    std::mt19937 r(seed);
    std::set<std::string> seen;
    std::vector<std::string> v;
    while (v.size() < count) {
        std::string w;
        int len = minlen + int(r() % unsigned(maxlen - minlen + 1));
        for (int i = 0; i < len; i++) {
            int b = lo + int(r() % unsigned(hi - lo + 1));
            w += static_cast<char>(b == '\n' ? b + 1 : b);
        }
        if (seen.insert(w).second)
            v.push_back(w);
    }
    return v;
}

std::vector<keyset> keysets()
{
    std::vector<std::string> kw = splitlines(readfile(EXAMPLES "/keywords.txt"));
    return {
        {"keywords", {}, kw},
        {"one key", {}, {"solo"}},
        {"no keys", {}, {}},
        {"the empty key among others", {}, {"", "a", "bb"}},
        // Distinct letters: no two keys conflict at one row.
        {"one row", {"-m", "1"}, {"ab", "cd", "ef", "gh", "xyz"}},
        {"cycling rows, wrapping", {"-m", "2"}, words(300, 3, 12, 'a', 'z', 1)},
        {"cycling rows, no wrap", {"-m", "14"}, words(300, 3, 12, 'a', 'z', 2)},
        {"every byte but NUL and newline", {}, words(200, 1, 8, 1, 255, 3)},
        {"high bytes only", {}, words(100, 2, 6, 200, 255, 4)},
        {"long keys", {}, words(50, 100, 300, '0', '9', 5)},
        {"one byte value", {}, {"a", "aa", "aaa"}},
        // Too many rows of too many bytes for cells: the plain tables.
        {"plain tables", {"-m", "260"}, words(60, 1, 8, 1, 255, 6)},
    };
}

TEST(differential, hashgenfunctionsinbothencodingsandbothd)
{
    for (const keyset &ks : keysets()) {
        std::string in;
        for (const std::string &k : ks.keys)
            in += k + "\n";
        for (const char *d : {"2", "3"})
            for (bool binary : {false, true}) {
                std::vector<std::string> args = ks.args;
                args.insert(args.end(), {"-d", d, "-r", "5"});
                if (binary)
                    args.push_back("-b");
                std::string what = std::string(ks.name) + ", -d " + d + (binary ? ", binary" : ", text");
                compare(what, hashgen(args, in), ks.keys);
            }
    }
}

// Every test description that the library takes; those it refuses have a
// header value it cannot evaluate, or a flag other than 0 or 1 alone.
TEST(differential, testdescriptions)
{
    const std::map<std::string, int> refused = {
        {"d-one", HE_ERANGE},        {"d-zero", HE_ERANGE},       {"odd-d", HE_ERANGE},
        {"negative-maxlen", HE_ERANGE}, {"range-outside", HE_ERANGE}, {"empty-tables", HE_ERANGE},
        {"extremes", HE_ERANGE},     {"binary-flag-minus-one", HE_ESYNTAX}};
    std::map<std::string, int> seen;
    for (const auto &e : std::filesystem::directory_iterator(GOLDEN)) {
        if (e.path().extension() != ".in")
            continue;
        std::string name = e.path().stem().string(), desc = readfile(e.path().string());
        hefunc *f = nullptr;
        heerror err{};
        int rc = heloadmem(&f, desc.data(), desc.size(), 0, &err);
        hefree(f);
        if (refused.count(name)) {
            EXPECT_EQ(rc, refused.at(name)) << name << ": " << err.msg;
            seen[name] = rc;
            continue;
        }
        EXPECT_EQ(rc, HE_OK) << name << ": " << err.msg;
        if (rc == HE_OK)
            compare(name, desc, {});
    }
    EXPECT_EQ(seen, refused);
}

}  // namespace

namespace {

// The loop block's steps where a position wraps past n - 1 and where the
// third position, moved off the second, lands on the first: tables that
// give the key "a" the positions named.
TEST(differential, loopstepsattheiredges)
{
    struct edge {
        const char *what;
        int32_t d, n, m;
        std::vector<int32_t> g, a;  // g, and each table's entry for "a"
    } edges[] = {
        {"d 2, both at n - 1", 2, 2, 2, {1, 0}, {1, 1}},
        {"d 3, all three at n - 1", 3, 3, 8, {1, 2, 4}, {2, 2, 2}},
        {"d 3, the third moved off the second onto the first", 3, 3, 8, {1, 2, 4}, {0, 2, 2}},
        {"d 3, the second at the first, the third past it", 3, 4, 16, {1, 2, 4, 8}, {3, 3, 0}},
    };
    for (const edge &e : edges) {
        header h;
        h.d = e.d, h.n = e.n, h.m = e.m, h.maxlen = 1, h.minklen = 1, h.maxklen = 1;
        h.minchar = h.maxchar = 'a', h.loop = 1;
        built b = describe(h, true, -1, [&](long long k) {
            if (k < e.n)
                return e.g[static_cast<size_t>(k)];
            long long t = (k - e.n) / 256, c = (k - e.n) % 256;
            return c == 'a' ? e.a[static_cast<size_t>(t)] : 0;
        });
        compare(e.what, b.bytes, {}, {"a"});
    }
}

// A function of one row large enough for the cells of byte pairs, against
// the oracle with the strict tests: too large to compile,
// and built here, both d, plain and packed, keys of every length up to 99
// around the eight bytes a read, the unrolled walks' 16 and 80 bytes and
// the length test's 96 or 40, with bytes that do not pass and NULs, each
// key ending at a page.
TEST(differential, alargefunctionofonerowagainstthearithmetic)
{
    const int32_t n = 1 << 22, m = n - 3;
    std::mt19937 r(11);
    const std::pair<int32_t, int32_t> shapes[] = {{2, 96}, {3, 96}, {2, 40}, {3, 40}};  // d, maxklen
    for (const auto &shape : shapes) {
        int32_t d = shape.first, maxklen = shape.second;
        header h;
        h.d = d, h.n = n, h.m = m, h.maxlen = 1, h.minklen = 1, h.maxklen = maxklen;
        h.minchar = 32, h.maxchar = 126, h.loop = 1;
        std::vector<uint32_t> g(static_cast<size_t>(n)), t(static_cast<size_t>(d) * 256);
        for (uint32_t &v : g)
            v = r() % static_cast<uint32_t>(m);
        for (uint32_t &v : t)
            v = r();
        built b = describe(h, true, -1, [&](long long k) {
            return static_cast<int32_t>(k < n ? g[static_cast<size_t>(k)] : t[static_cast<size_t>(k - n)]);
        });
        described x{};
#define HEADFIELD_COPY(name, type) x.name = h.name;
        HEADFIELDS(HEADFIELD_COPY)
#undef HEADFIELD_COPY
        x.g.assign(g.begin(), g.end());
        x.t.assign(t.begin(), t.end());
        auto want = [&](const std::string &key) -> long {
            int64_t v;
            value(x, reinterpret_cast<const unsigned char *>(key.data()), key.size(), {true, true, false}, v);
            return static_cast<long>(v);
        };
        std::vector<std::string> keys;
        for (int i = 0; i < 3000; i++) {
            std::string key;
            for (size_t len = r() % 100; key.size() < len;)
                key += static_cast<char>(32 + r() % 95);
            if (i % 7 == 0 && !key.empty())
                key[r() % key.size()] = static_cast<char>(i % 14 ? 0 : 200);
            keys.push_back(key);
        }
        pagekeys at(keys);
        for (int flags : {0, static_cast<int>(HE_PACK)}) {
            hefunc *f = nullptr;
            heerror err{};
            ASSERT_EQ(heloadmem(&f, b.bytes.data(), b.bytes.size(), flags, &err), HE_OK) << err.msg;
            std::vector<long> batch = many(f, at.key, at.len);
            for (size_t i = 0; i < keys.size(); i++) {
                long v = want(keys[i]);
                EXPECT_EQ(heeval(f, at.key[i], at.len[i]), v) << "maxklen " << maxklen << ", d " << d << ", flags " << flags << ", key " << i;
                EXPECT_EQ(batch[i], v) << "maxklen " << maxklen << ", d " << d << ", flags " << flags << ", key " << i << ", batched";
            }
            hefree(f);
        }
    }
}

// Small functions of each shape of the cells, against the oracle with the
// strict tests: one row or rows that cycle, more rows than the short walk's
// 16, a length test below, at and past 16, every byte or a few; keys of
// every length up to 90, each ending at a page, with a byte that does not
// pass anywhere, at the last position, and NULs.
TEST(differential, shortkeysofeveryshapeendingatapage)
{
    struct shape {
        const char *what;
        int32_t maxlen, minchar, maxchar, minklen, maxklen;
    } shapes[] = {
        {"one row, a..z", 1, 'a', 'z', 0, 100},
        {"one row, every byte", 1, 1, 255, 0, 100},
        {"three rows that cycle", 3, 'a', 'z', 1, 100},
        {"sixteen rows", 16, 'a', 'z', 2, 40},
        {"twenty rows, the length test at 20", 20, 'a', 'z', 0, 20},
        {"five rows, the length test at 9", 5, 'a', 'z', 3, 9},
        {"the length test at 16", 2, 'a', 'z', 0, 16},
        {"the length test at 17", 2, 'a', 'z', 0, 17},
        {"high bytes", 2, 200, 255, 0, 30},
    };
    std::mt19937 r(13);
    for (const shape &sh : shapes)
        for (int32_t d : {2, 3}) {
            header h;
            h.d = d, h.n = 61, h.m = 40, h.maxlen = sh.maxlen, h.minklen = sh.minklen, h.maxklen = sh.maxklen;
            h.minchar = sh.minchar, h.maxchar = sh.maxchar, h.loop = 1;
            std::vector<int32_t> v(static_cast<size_t>(h.n + d * h.maxlen * 256));
            for (size_t k = 0; k < v.size(); k++)
                v[k] = static_cast<int32_t>(k < static_cast<size_t>(h.n) ? r() % 40 : r());
            built b = describe(h, true, -1, [&](long long k) { return v[static_cast<size_t>(k)]; });
            described x = readback(b.bytes);
            uint32_t span = static_cast<uint32_t>(sh.maxchar - sh.minchar + 1);
            int out = sh.maxchar < 255 ? sh.maxchar + 1 : sh.minchar - 1;
            std::vector<std::string> keys;
            for (size_t len = 0; len <= std::min<size_t>(static_cast<size_t>(sh.maxklen) + 3, 90); len++)
                for (int k = 0; k < 7; k++) {
                    std::string key;
                    while (key.size() < len)
                        key += static_cast<char>(sh.minchar + static_cast<int>(r() % span));
                    if (len > 0 && k >= 4)
                        key[k == 4 ? len - 1 : r() % len] = static_cast<char>(k == 6 ? 0 : out);
                    keys.push_back(key);
                }
            pagekeys at(keys);
            for (int flags : {0, static_cast<int>(HE_PACK)}) {
                hefunc *f = nullptr;
                heerror err{};
                ASSERT_EQ(heloadmem(&f, b.bytes.data(), b.bytes.size(), flags, &err), HE_OK) << sh.what << ": " << err.msg;
                std::vector<long> batch = many(f, at.key, at.len);
                for (size_t i = 0; i < keys.size(); i++) {
                    int64_t want;
                    ASSERT_TRUE(value(x, reinterpret_cast<const unsigned char *>(keys[i].data()), keys[i].size(),
                                      {true, true, false}, want));
                    EXPECT_EQ(heeval(f, at.key[i], at.len[i]), want) << sh.what << ", d " << d << ", flags " << flags
                                                                     << ", length " << keys[i].size() << ", key " << i;
                    EXPECT_EQ(batch[i], want) << sh.what << ", d " << d << ", flags " << flags << ", length "
                                              << keys[i].size() << ", key " << i << ", batched";
                }
                hefree(f);
            }
        }
}

// heevalmany reads no key and writes no value past its count, for counts
// around its blocks.
TEST(many, noentrypastthearrays)
{
    std::string desc = hashgen({"-r", "1"}, "ant\nbee\ncat\ndog\nelk\n");
    hefunc *f = nullptr;
    ASSERT_EQ(heloadmem(&f, desc.data(), desc.size(), 0, nullptr), HE_OK);
    const char *words[] = {"ant", "bee", "cat", "dog", "elk", "fox", "gnu"};
    for (size_t count : {0, 1, 15, 16, 17, 63, 64, 65, 127, 128, 129, 300}) {
        guarded<const void *> key(count);
        guarded<size_t> len(count);
        guarded<int> out(count);
        ASSERT_TRUE(key.ok() && len.ok() && out.ok());
        for (size_t i = 0; i < count; i++) {
            key[i] = words[i % 7];
            len[i] = 3;
        }
        heevalmany(f, count, key.data(), len.data(), out.data());
        for (size_t i = 0; i < count; i++)
            EXPECT_EQ(out[i], heeval(f, words[i % 7], 3)) << count << " keys, key " << i;
    }
    hefree(f);
}

}  // namespace
