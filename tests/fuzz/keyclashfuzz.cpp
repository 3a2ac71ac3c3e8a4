// libFuzzer harness: keyclash's loading and check over one input.  The first
// two bytes give m (1 to 65536, and now and then far beyond: the top bit
// asks for m = 2147483647); the rest is the key list.  A fatal check throws
// out of the run instead of exiting.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "keyclash.h"
#include "keys.h"
#include "misc.h"

#include "fatalstop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    unsigned raw = data[0] | data[1] << 8;
    int32_t m = raw & 0x8000 ? 2147483647 : static_cast<int32_t>(raw + 1);
    fatalhook = stop;
    progname = "keyclashfuzz";
    FILE *f = size > 2 ? fmemopen(const_cast<uint8_t *>(data + 2), size - 2, "r")
                       : std::fopen("/dev/null", "r");
    if (!f)
        return 0;
    // The set is made outside the run, so that one cut short by a fatal
    // check is released too.
    keyset *ks = newkeys();
    try {
        loadkeys(ks, f);
        findclash(ks, m);
    } catch (const fatalstop &) {
    }
    freekeys(ks);
    std::fclose(f);
    return 0;
}
