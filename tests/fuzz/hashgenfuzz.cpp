// libFuzzer harness: hashgen's choice of maxlen, generation and writing over
// one key list.  The first byte chooses d (bit 0) and maxlen (bits 1-3; 0
// for the automatic choice), the second the seed; the rest is the key list.
// A fatal check throws out of the run.  Every key must get its own value,
// and an automatic maxlen must be the smallest without a conflict.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <fcntl.h>

#include "hashgen.h"
#include "keyclash.h"
#include "maxlen.h"
#include "peel.h"
#include "range.h"
#include "sizes.h"

#include "fatalstop.h"

namespace {

void check(const keyset *ks, int32_t maxlen, bool automatic, int d, uint64_t seed)
{
    size_t count = keycount(ks);
    if (automatic)
        for (int32_t m = 1; m < maxlen; m++)
            if (!findclash(ks, m).found)
                __builtin_trap();
    if (findclash(ks, maxlen).found)
        __builtin_trap();
    function f = newfunction(d, maxlen, rangeof(ks), count);
    sizing size = {d == 2 ? 2.09 : 1.23, growth(d), leastn(f.range.maxklen, maxlen)};
    if (generate(ks, f, size, seed, 200)) {
        for (size_t i = 0; i < count; i++) {
            uint32_t pos[3];
            positions(f, ks->first[i], pos);
            int64_t sum = 0;
            for (int k = 0; k < d; k++)
                sum += f.g[pos[k]];
            if (sum % f.m != static_cast<int64_t>(i))
                __builtin_trap();
        }
        static output out;
        static int devnull = open("/dev/null", O_WRONLY);
        out.fd = devnull;
        out.name = "/dev/null";
        writedescription(out, f, count, 1, seed & 1);
        writekeytable(out, ks, "p_");
        flush(out);
    }
    freefunction(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    int d = data[0] & 1 ? 3 : 2;
    int32_t maxlen = data[0] >> 1 & 7;
    uint64_t seed = data[1];
    fatalhook = stop;
    progname = "hashgenfuzz";
    FILE *in = size > 2 ? fmemopen(const_cast<uint8_t *>(data + 2), size - 2, "r")
                        : std::fopen("/dev/null", "r");
    if (!in)
        return 0;
    keyset *ks = newkeys();
    try {
        loadkeys(ks, in);
        candidates c = anagrams(ks);
        bool automatic = maxlen == 0;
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
            check(ks, maxlen, automatic, d, seed);
    } catch (const fatalstop &) {
    }
    freekeys(ks);
    std::fclose(in);
    return 0;
}
