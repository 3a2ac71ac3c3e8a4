// The description's reader: the mode flag, then readint and readfloat in
// the encoding it chose, through an input buffer of its own.  Text integers
// are parsed here, and the table values of a text description decoded
// ahead, since a description may hold tens of millions of values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "headfields.h"

namespace hashout {

// The mode flag and the header values, as read.
struct header {
    int32_t binary;
    HEADFIELDS(HEADFIELD_MEMBER)
};

constexpr size_t insize = 1 << 17;

// The table values of a text description decoded ahead of the reads.
struct aheadvalues {
    int32_t v[512];
    size_t from;  // where the decoding began in buf
    size_t n, next;
};

struct reader {
    // The bytes buf[pos..lim) are read but not yet consumed; buf[lim]
    // always holds a NUL, which is neither a digit nor white space, so the
    // scanning loops stop at the end of the data without a bounds test of
    // their own.  Behind the NUL, seven bytes more, so that a word can be
    // loaded anywhere up to it.  buf is store, or mem for input in memory.
    unsigned char *buf;
    size_t pos, lim;
    long long consumed;  // stream offset of buf[0]
    int fd;              // -1 for input in memory
    bool eof;
    // Number of values read after the mode flag: the index of the value
    // being read, for the diagnostics; -1 while the flag is read.
    long long nread;
    // Set once the last value is read, while the white space after it is.
    bool intail;
    aheadvalues ahead;
    header h;  // filled in as the header is read
    std::vector<unsigned char> mem;
    unsigned char store[insize + 8];
};

// A fresh reader of file descriptor fd, or of the len bytes at p.
void readfrom(reader &r, int fd);
void readfrom(reader &r, const unsigned char *p, size_t len);

// The mode flag, always text, and the white space after it.
int32_t readflag(reader &r);

// The parts of readint out of line: a binary value cut short, at least k
// bytes made available when the input holds them, the table values of a
// text description decoded ahead (false when none was), and "%d\n" read
// a byte at a time.
[[noreturn]] void fatalshort(reader &r, const char *routine, const char *cond);
bool have(reader &r, size_t k);
bool decodeahead(reader &r);
int32_t textint(reader &r, const char *routine, const char *cond, bool flag);

// The next double in the current encoding.
double readfloat(reader &r);

// The next integer in the current encoding.
[[gnu::always_inline]] inline int32_t readint(reader &r)
{
    int32_t v;
    if (r.h.binary) {
        if (r.lim - r.pos < 4 && !have(r, 4))
            fatalshort(r, "readint", "4 bytes remain");
        const unsigned char *p = r.buf + r.pos;
        r.pos += 4;
        v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                 static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
    } else if (r.ahead.next < r.ahead.n || (r.nread >= NHEADFIELDS && decodeahead(r))) {
        v = r.ahead.v[r.ahead.next++];
    } else {
        v = textint(r, "readint", "a decimal integer follows", false);
    }
    r.nread++;
    return v;
}

// A header value of either type.
inline void readvalue(reader &r, int32_t &v)
{
    v = readint(r);
}

inline void readvalue(reader &r, double &v)
{
    v = readfloat(r);
}

// The white space after the last value is consumed too, as after every
// value, when the fast reader left it.
void endinput(reader &r);

// On a seekable input, what was read ahead and not consumed goes back, so
// that a later reader of the same input starts where the description ends.
void giveback(reader &r);

}  // namespace hashout
