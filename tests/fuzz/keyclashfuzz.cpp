// libFuzzer harness: keyclash's loading and check over one input.  The first
// two bytes give m (1 to 65536, and now and then far beyond: the top bit
// asks for m = 2147483647).  The third chooses the rest:
//   bits 0-1  the check: findclash, anyclash, findclasses (and 3: all three,
//             which must agree)
//   bit 2     class tables of 16 slots at most, so that they grow and a
//             small input takes the path in parts
//   bit 3     tags of two bits, so that keys of different classes meet
//             (for a list not copied: its probes grow with the square)
//   bits 4-5  the list copied 1, 40, 700 or 3000 times, each copy's keys
//             with the copy's number after them: classes enough for parts
//   bit 6     m read from the first line, as the command line reads it
//   bit 7     findclasses by tags only (not exact), unless all three run
// The rest is the key list.  A fatal check throws out of the run instead of
// exiting.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "keyclash.h"
#include "keys.h"
#include "main.h"
#include "misc.h"

#include "copies.h"
#include "fatalstop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    unsigned raw = data[0] | data[1] << 8, opt = data[2];
    int32_t m = raw & 0x8000 ? 2147483647 : static_cast<int32_t>(raw + 1);
    fatalhook = stop;
    progname = "keyclashfuzz";
    static const int times[] = {1, 40, 700, 3000};
    int copied = times[opt >> 4 & 3];
    std::string in = copies(data + 3, size - 3, copied);
    if (in.size() > (2u << 20))
        return 0;
    if (opt & 64) {
        // The first line as -m's operand, through the command line.
        std::string arg = in.substr(0, in.find('\n'));
        int32_t v = readm(arg.c_str());
        if (v > 0 && arg.find('\0') == std::string::npos) {
            std::vector<std::string> args = {"keyclash", "-m", arg};
            std::vector<char *> argv;
            for (auto &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            optind = 0;
            parseargs(3, argv.data());
            m = v;
        }
    }
    FILE *f = in.empty() ? std::fopen("/dev/null", "r") : fmemopen(in.data(), in.size(), "r");
    if (!f)
        return 0;
    size_t savedcap = slotcap;
    uint32_t savedmask = tagmask;
    if (opt & 4)
        slotcap = 16;
    if ((opt & 8) && copied == 1)
        tagmask = 0x80000002u;
    // The set is made outside the run, so that one cut short by a fatal
    // check is released too.
    keyset *ks = newkeys();
    pairs members{};
    try {
        loadkeys(ks, f);
        unsigned which = opt & 3;
        clash all{}, any{};
        if (which == 0 || which == 3)
            all = findclash(ks, m);
        if (which == 1 || which == 3)
            any = anyclash(ks, m);
        bool repeat = false;
        if (which == 2 || which == 3)
            repeat = findclasses(ks, m, which == 3 || !(opt & 128), members);
        if (which == 3) {
            // A conflict is found by each check or by none.
            if (all.found != any.found)
                std::abort();
            if (!all.found && repeat)
                std::abort();
            // Without a conflict every key begins its own class.
            if (!all.found && members.n != 0)
                std::abort();
        }
    } catch (const fatalstop &) {
    }
    slotcap = savedcap;
    tagmask = savedmask;
    release(members.pos);
    freekeys(ks);
    std::fclose(f);
    return 0;
}
