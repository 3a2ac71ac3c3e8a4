// libFuzzer harness: hashout's whole run over one input.  The first byte
// chooses the options (bit 0 -n, bit 1 -s, bit 2 -l) and the way in (bit 3:
// through a pipe, in pieces whose sizes the next byte chooses, so that the
// reader refills, meets short reads and finds nothing to give back; else
// from memory); the rest is the description.  A fatal check throws
// out of the run instead of exiting, and so does output past a bound.  The
// output is written to /dev/null through the program's writes;
// tests/fuzz/hashout.dict holds the number forms.

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "hashout.h"

#include "fatalstop.h"

namespace {

// Writes the bytes to fd in pieces of 1 to 64 << (shape & 7) bytes, the
// sizes drawn from shape; stops when the reader is gone.
void feed(int fd, const uint8_t *p, size_t len, unsigned shape)
{
    uint32_t r = shape * 2654435761u + 1;
    size_t most = size_t{64} << (shape & 7);
    while (len > 0) {
        r = r * 1103515245u + 12345u;
        size_t k = 1 + (r >> 8) % most;
        ssize_t w = write(fd, p, k < len ? k : len);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            break;
        p += w;
        len -= static_cast<size_t>(w);
    }
    close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    hashout::settings s;
    s.charrange = !(data[0] & 1);
    s.strict = (data[0] & 2) != 0;
    s.withlen = (data[0] & 4) != 0;
    bool piped = (data[0] & 8) != 0 && size >= 2;
    hashout::fatalhook = stop;
    // Output beyond a few times the input only comes from tables that
    // declare no rows; stop such runs early.
    // The writes go to a file descriptor, as the program's do.
    static int null = open("/dev/null", O_WRONLY);
    long long most = 1 << 20 | static_cast<long long>(size) * 64;
    int fds[2] = {-1, -1};
    std::thread writer;
    if (piped) {
        // A run that stops early closes the pipe under the writer.
        std::signal(SIGPIPE, SIG_IGN);
        if (pipe(fds) != 0)
            return 0;
        writer = std::thread(feed, fds[1], data + 2, size - 2, data[1]);
        hashout::setfiles(fds[0], null, most);
    } else {
        hashout::setfiles(-1, null, most);
        hashout::setinput(data + 1, size - 1);
    }
    try {
        hashout::emit(s);
    } catch (const fatalstop &) {
    }
    if (piped) {
        close(fds[0]);
        writer.join();
    }
    return 0;
}
