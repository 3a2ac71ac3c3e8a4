// libFuzzer harness: keyclash's loading and check over one input.  The first
// two bytes give m (1 to 65536, and now and then far beyond: the top bit
// asks for m = 2147483647).  The third chooses the rest:
//   bits 0-1  the check: findclash, anyclash (and 2, 3: both, which must
//             agree)
//   bit 2     class tables of 16 slots at most, so that they grow and a
//             small input takes the path in parts
//   bit 3     tags of two bits, so that keys of different classes meet
//             (for a list not copied: its probes grow with the square)
//   bits 4-5  the list copied 1, 40, 700 or 3000 times, each copy's keys
//             with the copy's number after them: classes enough for parts
//   bit 6     m read from the first line, as the command line reads it,
//             and the whole program run on the list with that -m (none
//             when the line is empty), which must agree with findclash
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
#include "misc.h"

#include "copies.h"
#include "fatalstop.h"

// keyclash's whole run with args on the list in: its status, 2 for a usage
// error.  Only for a list that loads: the program's own load then does too.
int runprogram(const std::vector<std::string> &args, const std::string &in)
{
    std::vector<std::string> copy = args;
    std::vector<char *> argv;
    for (auto &a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    FILE *list = in.empty() ? std::fopen("/dev/null", "r") : fmemopen(const_cast<char *>(in.data()), in.size(), "r");
    if (!list)
        return -1;
    FILE *saved = stdin;
    stdin = list;  // a variable in the C library here, made for this
    optind = 0;
    int status = 2;
    try {
        status = keyclashmain(static_cast<int>(copy.size()), argv.data());
    } catch (const fatalstop &) {
    }
    stdin = saved;
    std::fclose(list);
    freekeys(runkeys);
    runkeys = nullptr;
    return status;
}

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
    std::string arg;
    bool program = false;
    if (opt & 64) {
        // The first line as -m's operand, through the command line.
        arg = in.substr(0, in.find('\n'));
        int32_t v = readm(arg.c_str());
        program = arg.find('\0') == std::string::npos;
        if (v > 0 && program)
            m = v;
    }
    FILE *f = in.empty() ? std::fopen("/dev/null", "r") : fmemopen(in.data(), in.size(), "r");
    if (!f)
        return 0;
    checktuning saved = tuning;
    if (opt & 4)
        tuning.slotcap = 16;
    if ((opt & 8) && copied == 1)
        tuning.tagmask = 0x80000002u;
    // The set is made outside the run, so that one cut short by a fatal
    // check is released too.
    keyset *ks = newkeys();
    try {
        loadkeys(ks, f);
        unsigned which = opt & 3;
        clash all{}, any{};
        if (which != 1)
            all = findclash(ks, m);
        if (which != 0)
            any = anyclash(ks, m);
        if (program) {
            // The program on the same list: usage for an -m below 1 or
            // none, else status 1 for a conflict and 0 for none.
            std::vector<std::string> args = {"keyclash"};
            if (!arg.empty())
                args.insert(args.end(), {"-m", arg});
            int status = runprogram(args, in);
            int32_t v = readm(arg.c_str());
            if (status != (v <= 0 ? 2 : findclash(ks, v).found ? 1 : 0))
                std::abort();
        }
        // A conflict is found by each check or by none.
        if (which >= 2 && all.found != any.found)
            std::abort();
    } catch (const fatalstop &) {
    }
    tuning = saved;
    freekeys(ks);
    std::fclose(f);
    return 0;
}
