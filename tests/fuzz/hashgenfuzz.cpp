// libFuzzer harness: hashgen's choice of maxlen, generation and writing over
// one key list.  The first seven bytes choose the options:
//   0     bit 0: d of 3, else 2; bit 1: the binary encoding; bit 2: the key
//         table too; bits 3-4: the shape's low bits; bits 5-7: hashout's
//         -n, -s and -l
//   1, 2  maxlen, modulo one more than the rows allowed (0 for the
//         automatic choice)
//   3     the seed
//   4     the ratio of g to the keys: 0 for d's default, else 0.5 to 8.5
//   5     the tries, 1 to 256, as many as the work allowed a run takes
//   6     bits 0-1: the key table's prefix; bits 2-3: the shape's high bits
// The shape, 0 to 15, picks the copies of the list, each copy's keys with
// the copy's number after them, and the threads of the team that draws the
// function: mostly one copy and one thread, as both cost.  Only a list of
// at most 16 keys is copied, to 1,024 keys at most, and only a list of at
// most 256 keys has a team or a key table.  The rest is the key list.
//
// A fatal check throws out of the run.  An automatic maxlen must be the
// smallest without a conflict, and the description written must be one
// that hashout's emitter takes under those options, and give every key its
// own value, evaluated here from the text or the binary as the emitted C
// computes it.
//
// Every table value is written, emitted and read back, d * maxlen * 256 of
// them, and a try draws maxlen rows and places every key: the rows are
// held to two past the longest key (rows no key reaches give nothing but
// values) and to a few thousand values, and the tries to a bounded work, so
// that a run takes a millisecond or two and the inputs can grow.  An
// automatic maxlen past the rows is checked as the smallest free one, and
// no function is drawn for it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "build.h"
#include "write.h"
#include "keyclash.h"
#include "maxlen.h"
#include "peel.h"
#include "range.h"
#include "sizes.h"

#include "hashout.h"

#include "copies.h"
#include "fatalstop.h"
#include "oracle.h"

namespace {

// The table values a description may hold, and the keys and drawn cells
// the tries may place between them.
constexpr int32_t mostvalues = 8192;
constexpr int64_t mosttrywork = int64_t{1} << 14;
// The keys of a list that is copied, and of the copies; of a list with a
// team, or with a key table.
constexpr int mostcopiedkeys = 16, mostcopies = 1024, mostteamkeys = 256;
constexpr size_t mosttablekeys = 256;

int32_t mostrows(const keyset *ks, int d)
{
    return std::min(ks->longest + 2, mostvalues / (256 * d));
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
    bool narrow, strict, withlen;  // hashout's -n, -s and -l
    int32_t maxlen, tries;
    int jobs;
    double ratio;
    uint64_t seed;
    const char *prefix;
};

void check(keyset *ks, const choice &o, int32_t maxlen, bool automatic)
{
    size_t count = keycount(ks);
    // A given maxlen is free, as the caller found; an automatic one is the
    // first free one.
    if (automatic) {
        for (int32_t m = 1; m < maxlen; m++)
            if (!anyclash(ks, m).found)
                __builtin_trap();
        if (findclash(ks, maxlen).found)
            __builtin_trap();
    }
    if (maxlen > mostrows(ks, o.d))
        return;
    function f = newfunction(o.d, maxlen, rangeof(ks, o.jobs), count);
    sizing size = {o.ratio > 0 ? o.ratio : firstratio(o.d), growth(o.d), leastn(f.range.maxklen, maxlen)};
    // A thread started for a try costs about as much as 4,000 keys.
    int64_t trywork = static_cast<int64_t>(count) + int64_t{maxlen} * (f.range.maxchar - f.range.minchar + 1) * o.d +
                      4000 * (o.jobs - 1);
    int32_t tries = static_cast<int32_t>(std::clamp<int64_t>(mosttrywork / trywork, 1, o.tries));
    if (generate(ks, f, size, o.seed, tries, o.jobs)) {
        // A team finds the function that one thread finds.
        if (o.jobs > 1) {
            function one = newfunction(o.d, maxlen, f.range, count);
            if (!generate(ks, one, size, o.seed, tries, 1) || one.n != f.n || one.tries != f.tries ||
                std::memcmp(one.g, f.g, static_cast<size_t>(f.n) * sizeof(int32_t)) != 0)
                __builtin_trap();
            freefunction(one);
        }
        static output out;
        static FILE *tmp = std::tmpfile();
        if (!tmp)
            __builtin_trap();
        out.fd = fileno(tmp);
        out.name = "the harness's file";
        hefunc *loaded = describe(f, count, static_cast<int32_t>(o.seed));
        writedescription(out, loaded, o.binary);
        hefree(loaded);
        std::string desc = written(out);
        // hashout takes every description hashgen writes, under every
        // option: a fatal check there is a fault here.
        static int null = open("/dev/null", O_WRONLY);
        hashout::fatalhook = [] { __builtin_trap(); };
        hashout::setfiles(-1, null, -1);
        hashout::setinput(reinterpret_cast<const unsigned char *>(desc.data()), desc.size());
        hashout::emit({!o.narrow, o.strict, o.withlen});
        described x = readback(desc);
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
        if (o.keytable && count <= mosttablekeys) {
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
    static const struct {
        int copies, jobs;
    } shapes[16] = {
        {1, 1}, {3, 1}, {40, 1}, {900, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1},
        {1, 1}, {1, 1}, {1, 1}, {3, 1}, {1, 2}, {1, 3}, {40, 2}, {3, 4},
    };
    static const char *const prefixes[] = {"", "p_", "kw_", "a_rather_long_prefix_"};
    choice o;
    o.d = data[0] & 1 ? 3 : 2;
    o.binary = data[0] & 2;
    o.keytable = data[0] & 4;
    o.narrow = data[0] & 32;
    o.strict = data[0] & 64;
    o.withlen = data[0] & 128;
    int32_t rawmaxlen = data[1] | data[2] << 8;
    o.seed = data[3];
    o.ratio = data[4] ? 0.5 + data[4] / 32.0 : 0;
    o.tries = 1 + data[5];
    o.prefix = prefixes[data[6] & 3];
    const auto &shape = shapes[(data[0] >> 3 & 3) | (data[6] & 12)];
    int keys = static_cast<int>(std::count(data + 7, data + size, '\n')) + (size > 7 && data[size - 1] != '\n');
    int copied = keys <= mostcopiedkeys ? std::clamp(mostcopies / std::max(keys, 1), 1, shape.copies) : 1;
    o.jobs = keys * copied <= mostteamkeys ? shape.jobs : 1;
    std::string in = copies(data + 7, size - 7, copied);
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
        o.maxlen = rawmaxlen % (mostrows(ks, o.d) + 1);
        candidates c = anagrams(ks, o.jobs);
        bool automatic = o.maxlen == 0;
        int32_t maxlen = o.maxlen;
        clash k = conflictat(ks, c, automatic ? 4096 : maxlen);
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
