// libFuzzer harness: hashgen's choice of maxlen, generation and writing over
// one key list.  The first seven bytes choose the options:
//   0     bit 0: d of 3, else 2; bit 1: the binary encoding; bit 2: the key
//         table too; bits 3-4: the list copied 1, 3, 40 or 900 times, each
//         copy's keys with the copy's number after them (lists past 4,096
//         keys)
//   1, 2  maxlen, 0 to 4096 (0 for the automatic choice)
//   3     the seed
//   4     the ratio of g to the keys: 0 for d's default, else 0.5 to 8.5
//   5     the tries, 1 to 256
//   6     the key table's prefix
// The rest is the key list.  A fatal check throws out of the run.  An
// automatic maxlen must be the smallest without a conflict, and the
// description written must give every key its own value, evaluated here
// from the text or the binary as the emitted C computes it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "write.h"
#include "keyclash.h"
#include "maxlen.h"
#include "peel.h"
#include "range.h"
#include "sizes.h"

#include "copies.h"
#include "fatalstop.h"

namespace {

// A description read back: its header and tables.
struct described {
    int32_t d, n, m, maxlen, minklen, maxklen, minchar, maxchar, loop;
    std::vector<int32_t> g, t;  // t: d tables of maxlen * 256 values
};

// Reads what writedescription wrote, in either encoding; traps on a
// malformed one.
described readback(const std::string &s)
{
    size_t at = 0;
    auto skipws = [&] {
        while (at < s.size() && std::strchr(" \t\n\v\f\r", s[at]))
            at++;
    };
    auto textint = [&]() -> long long {
        skipws();
        char *end;
        long long v = std::strtoll(s.c_str() + at, &end, 10);
        if (end == s.c_str() + at)
            __builtin_trap();
        at = static_cast<size_t>(end - s.c_str());
        return v;
    };
    bool binary = textint() != 0;
    skipws();
    auto get = [&]() -> int32_t {
        if (!binary)
            return static_cast<int32_t>(textint());
        if (at + 4 > s.size())
            __builtin_trap();
        uint32_t v = 0;
        for (int i = 0; i < 4; i++)
            v |= static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
        at += 4;
        return static_cast<int32_t>(v);
    };
    described x{};
    x.d = get();
    x.n = get();
    x.m = get();
    if (binary) {
        at += 8;  // c
    } else {
        skipws();
        char *end;
        std::strtod(s.c_str() + at, &end);
        at = static_cast<size_t>(end - s.c_str());
    }
    x.maxlen = get();
    x.minklen = get();
    x.maxklen = get();
    x.minchar = get();
    x.maxchar = get();
    x.loop = get();
    for (int i = 0; i < 3; i++)
        get();  // numiter, hasseed, seed
    if (x.n <= 0 || x.d < 2 || x.d > 3 || x.maxlen <= 0 || x.m <= 0)
        __builtin_trap();
    for (int32_t i = 0; i < x.n; i++)
        x.g.push_back(get());
    for (int64_t i = 0; i < int64_t{x.d} * x.maxlen * 256; i++)
        x.t.push_back(get());
    skipws();
    if (at != s.size())
        __builtin_trap();
    return x;
}

// The value of key as the emitted function computes it.
int64_t evaluate(const described &x, const unsigned char *key)
{
    uint32_t f[3] = {0, 0, 0};
    size_t row = 0;
    for (const unsigned char *p = key; *p; p++) {
        for (int k = 0; k < x.d; k++)
            f[k] += static_cast<uint32_t>(x.t[(static_cast<size_t>(k) * x.maxlen + row) * 256 + *p]);
        row = row + 1 == static_cast<size_t>(x.maxlen) ? 0 : row + 1;
    }
    uint32_t n = static_cast<uint32_t>(x.n);
    for (int k = 0; k < x.d; k++)
        f[k] %= n;
    if (x.loop)
        stepapart(f, x.d, n);
    int64_t sum = 0;
    for (int k = 0; k < x.d; k++)
        sum += x.g[f[k]];
    return sum % x.m;
}

// What writing to out produced: out goes to a temporary file.
std::string written(output &out)
{
    flush(out);
    std::string s;
    off_t end = lseek(out.fd, 0, SEEK_END);
    s.resize(static_cast<size_t>(end));
    if (pread(out.fd, s.data(), s.size(), 0) != static_cast<ssize_t>(s.size()))
        __builtin_trap();
    if (ftruncate(out.fd, 0) != 0)
        __builtin_trap();
    lseek(out.fd, 0, SEEK_SET);
    return s;
}

struct choice {
    int d;
    bool binary, keytable;
    int32_t maxlen, tries;
    double ratio;
    uint64_t seed;
    const char *prefix;
};

void check(const keyset *ks, const choice &o, int32_t maxlen, bool automatic)
{
    size_t count = keycount(ks);
    if (automatic)
        for (int32_t m = 1; m < maxlen; m++)
            if (!findclash(ks, m).found)
                __builtin_trap();
    if (findclash(ks, maxlen).found)
        __builtin_trap();
    function f = newfunction(o.d, maxlen, rangeof(ks), count);
    sizing size = {o.ratio > 0 ? o.ratio : o.d == 2 ? 2.09 : 1.23, growth(o.d), leastn(f.range.maxklen, maxlen)};
    if (generate(ks, f, size, o.seed, o.tries)) {
        static output out;
        static FILE *tmp = std::tmpfile();
        if (!tmp)
            __builtin_trap();
        out.fd = fileno(tmp);
        out.name = "the harness's file";
        writedescription(out, f, count, static_cast<int32_t>(o.seed), o.binary);
        described x = readback(written(out));
        // The header is the truth, and every key gets its line less one.
        if (x.d != o.d || x.n != f.n || x.maxlen != maxlen || x.m != (count ? static_cast<int32_t>(count) : 1) ||
            x.minklen != f.range.minklen || x.maxklen != f.range.maxklen || x.minchar != f.range.minchar ||
            x.maxchar != f.range.maxchar)
            __builtin_trap();
        for (int32_t v : x.g)
            if (v < 0 || v >= x.m)
                __builtin_trap();
        for (size_t i = 0; i < count; i++)
            if (evaluate(x, ks->first[i]) != static_cast<int64_t>(i))
                __builtin_trap();
        if (o.keytable) {
            writekeytable(out, ks, o.prefix);
            std::string table = written(out);
            if (table.find(std::string(o.prefix) + "nkeys = " + std::to_string(count) + ";") == std::string::npos)
                __builtin_trap();
        }
    }
    freefunction(f);
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 7)
        return 0;
    static const int times[] = {1, 3, 40, 900};
    static const char *const prefixes[] = {"", "p_", "kw_", "a_rather_long_prefix_"};
    choice o;
    o.d = data[0] & 1 ? 3 : 2;
    o.binary = data[0] & 2;
    o.keytable = data[0] & 4;
    o.maxlen = (data[1] | data[2] << 8) % 4097;
    o.seed = data[3];
    o.ratio = data[4] ? 0.5 + data[4] / 32.0 : 0;
    o.tries = 1 + data[5];
    o.prefix = prefixes[data[6] & 3];
    std::string in = copies(data + 7, size - 7, times[data[0] >> 3 & 3]);
    if (in.size() > (1u << 20))
        return 0;
    fatalhook = stop;
    progname = "hashgenfuzz";
    FILE *f = in.empty() ? std::fopen("/dev/null", "r") : fmemopen(in.data(), in.size(), "r");
    if (!f)
        return 0;
    keyset *ks = newkeys();
    try {
        loadkeys(ks, f);
        candidates c = anagrams(ks);
        bool automatic = o.maxlen == 0;
        int32_t maxlen = o.maxlen;
        conflict k = conflictat(ks, c, automatic ? 4096 : maxlen);
        // The candidates' verdict is the whole list's: a conflict at the
        // given maxlen, or (automatic) a repeated key, the same pair.
        clash whole = findclash(ks, automatic ? 4096 : maxlen);
        if (k.found != whole.found || (k.found && (k.first != whole.first || k.second != whole.second)))
            __builtin_trap();
        if (automatic && !k.found)
            maxlen = firstfree(c);
        freecandidates(c);
        if (!k.found)
            check(ks, o, maxlen, automatic);
    } catch (const fatalstop &) {
    }
    freekeys(ks);
    std::fclose(f);
    return 0;
}
