// The output buffer.

#include "buffer.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "fatal.h"
#include "hashout.h"

namespace hashout {

// Bytes still pending in o are dropped, not flushed.
void writeto(buffer &o, int fd, long long left)
{
    o.pos = 0;
    o.fd = fd;
    o.left = left;
    o.lineflush = fd >= 0 && isatty(fd);
}

void flushbuf(buffer &o)
{
    // Charged before any write: with left 10 and pos 12, left falls to -2 and the hook, if set,
    // runs with none of them written.
    if (o.left >= 0) {
        o.left -= static_cast<long long>(o.pos);
        if (o.left < 0 && fatalhook) {
            o.pos = 0;
            fatalhook();
        }
    }
    size_t done = 0;
    // A negative fd skips the loop, so the bytes are dropped.
    while (done < o.pos && o.fd >= 0) {
        ssize_t put = write(o.fd, o.data + done, o.pos - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            const char *why = put < 0 ? std::strerror(errno) : "nothing was written";
            // Emptied first, since fatal writes out pending output and would fail here again.
            o.pos = 0;
            fatal("flushbuf", (std::string("the output can be written (") + why + ")").c_str(),
                  "writing standard output");
        }
        done += static_cast<size_t>(put);
    }
    o.pos = 0;
}

void puttext(buffer &o, std::string_view s)
{
    // One flush frees at most outsize bytes, so s must not be longer.
    room(o, s.size());
    std::memcpy(o.data + o.pos, s.data(), s.size());
    o.pos += s.size();
    if (o.lineflush)
        flushbuf(o);
}

void putf(buffer &o, const char *fmt, ...)
{
    room(o, 512);
    va_list ap;
    va_start(ap, fmt);
    // The result is the untruncated length; text under 512 bytes keeps pos within data.
    int k = std::vsnprintf(o.data + o.pos, outsize - o.pos, fmt, ap);
    va_end(ap);
    if (k > 0)
        o.pos += static_cast<size_t>(k);
    if (o.lineflush)
        flushbuf(o);
}

}  // namespace hashout
