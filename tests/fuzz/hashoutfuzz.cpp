// libFuzzer harness: hashout's whole run over one input.  The first byte
// chooses the options (bit 0 -n, bit 1 -s, bit 2 -l); the rest is the
// description.  A fatal check throws out of the run instead of exiting, and
// so does output past a bound.  The output is written to /dev/null through
// the program's writes; tests/fuzz/hashout.dict holds the number forms.

#include <cstddef>
#include <cstdint>

#include <fcntl.h>

#include "hashout.h"

#include "fatalstop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    charrange = !(data[0] & 1);
    strict = (data[0] & 2) != 0;
    withlen = (data[0] & 4) != 0;
    fatalhook = stop;
    // Output beyond a few times the input only comes from tables that
    // declare no rows; stop such runs early.
    // The writes go to a file descriptor, as the program's do.
    static int null = open("/dev/null", O_WRONLY);
    setfiles(-1, null, 1 << 20 | static_cast<long long>(size) * 64);
    setinput(data + 1, size - 1);
    try {
        emit();
    } catch (const fatalstop &) {
    }
    return 0;
}
