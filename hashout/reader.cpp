// The description's reader: the input buffer, the diagnostics of where it
// stands, and the text and binary forms of the values.

#include "reader.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "floattext.h"
#include "fatal.h"
#include "words.h"

namespace hashout {

namespace {

// ---- input buffer -------------------------------------------------------------

[[noreturn]] void fatalat(reader &r, const char *routine, const char *cond, const std::string &what,
                          const std::string &note);
std::string valuename(reader &r);

// Moves the unconsumed bytes to the front and reads more behind them.
// Returns false when nothing more came.
bool fill(reader &r)
{
    if (r.eof)
        return false;
    if (r.pos > 0) {
        std::memmove(r.buf, r.buf + r.pos, r.lim - r.pos);
        r.consumed += static_cast<long long>(r.pos);
        r.lim -= r.pos;
        r.pos = 0;
        r.buf[r.lim] = 0;
    }
    if (r.lim == insize)
        return false;
    ssize_t got;
    do
        got = read(r.fd, r.buf + r.lim, insize - r.lim);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        // Never a verdict on part of the input: a failed read is fatal.
        r.eof = true;
        fatalat(r, "fill", (std::string("the input can be read (") + std::strerror(errno) + ")").c_str(),
                valuename(r), "");
    }
    if (got == 0) {
        r.eof = true;
        return false;
    }
    r.lim += static_cast<size_t>(got);
    r.buf[r.lim] = 0;
    return true;
}

}  // namespace

// Makes at least k bytes available when the input holds them.
bool have(reader &r, size_t k)
{
    while (r.lim - r.pos < k)
        if (!fill(r))
            return false;
    return true;
}

namespace {

// The white space of scanf in the C locale.
constexpr bool isws(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool isdig(unsigned char c)
{
    return c >= '0' && c <= '9';
}

void skipws(reader &r)
{
    for (;;) {
        while (isws(r.buf[r.pos]))
            r.pos++;
        if (r.pos < r.lim || !fill(r))
            return;
    }
}

// ---- fatal checks -------------------------------------------------------------

// Names the value with index nread: a header field, g[i], or a table cell.
std::string valuename(reader &r)
{
    char s[96];
    long long k = r.nread;
    long long row = static_cast<long long>(r.h.maxlen) * 256;
    if (k < 0)
        return "the mode flag";
    if (k < NHEADFIELDS)
        return headname(static_cast<int>(k));
    k -= NHEADFIELDS;
    // A negative n reads no g value.
    long long gcount = r.h.n > 0 ? r.h.n : 0;
    if (r.intail || (k >= gcount && row <= 0))
        return "the white space after the last value";
    if (k < gcount) {
        std::snprintf(s, sizeof s, "g[%lld]", k);
        return s;
    }
    k -= gcount;
    std::snprintf(s, sizeof s, "T%lld row %lld column %lld", k / row,
                  k % row / 256, k % 256);
    return s;
}

// The fault is where the reader stands; a note says what is left there.
[[noreturn]] void fatalat(reader &r, const char *routine, const char *cond,
                          const std::string &what, const std::string &note)
{
    std::string where = "reading " + what + " at byte " +
                        std::to_string(r.consumed + static_cast<long long>(r.pos));
    if (!note.empty())
        where += " (" + note + ")";
    fatal(routine, cond, where);
}

[[noreturn]] void fatalat(reader &r, const char *routine, const char *cond, const std::string &what)
{
    fatalat(r, routine, cond, what, r.pos == r.lim ? "end of input" : "");
}

[[noreturn]] void fatalvalue(reader &r, const char *routine, const char *cond)
{
    fatalat(r, routine, cond, valuename(r));
}

}  // namespace

// A binary value cut short: how many of its bytes are there.
[[noreturn, gnu::noinline]] void fatalshort(reader &r, const char *routine, const char *cond)
{
    fatalat(r, routine, cond, valuename(r), std::to_string(r.lim - r.pos) + " bytes left");
}

// ---- fast text reader ---------------------------------------------------------

// The table values of a text description, decoded ahead.  Such text is
// mostly runs of digits between newlines or spaces: a block of 64 bytes is
// classified a word at a time into a bit mask, and each number that starts
// in the block is decoded from a load of its own, so that no number waits
// for the scan of the one before it.  Anything else is left to textint.
// On the benchmark's 31 MB description it makes the run 4 to 12% faster
// (medians of 15 runs each way, alternately, on a busy 16-core machine),
// which is why it stays.

// Decodes the values that start in whole clean blocks from pos on, and
// moves pos past them.  Returns false when there was none.
bool decodeahead(reader &r)
{
    if constexpr (!fast)
        return false;
    constexpr size_t block = 64, margin = 32;
    r.ahead.n = r.ahead.next = 0;
    r.ahead.from = r.pos;
    size_t at = r.pos, done = r.pos;
    uint64_t carry = 0;  // the byte before the block is a digit
    while (r.lim - at >= block + margin && r.ahead.n + block / 2 <= std::size(r.ahead.v)) {
        const unsigned char *p = r.buf + at;
        // Only digits, newlines and spaces, the way generators write
        // tables; any other byte leaves the block to textint.
        uint64_t digit = 0, other = 0;
        for (int i = 0; i < 8; i++) {
            uint64_t w = loadword(p + 8 * i);
            uint64_t nd = nondigits(w);
            other |= nd & ~(bytesequal(w, '\n') | bytesequal(w, ' '));
            digit |= bitsof(~nd & high) << (8 * i);
        }
        if (other)
            break;
        for (uint64_t starts = digit & ~(digit << 1 | carry); starts; starts &= starts - 1) {
            int s = std::countr_zero(starts);
            const unsigned char *q = p + s;
            uint64_t w = loadword(q);
            int k = leadcount(nondigits(w));
            uint32_t v = leadvalue(w, k);
            for (q += k; k == 8; q += k) {
                if (q >= r.buf + r.lim - margin) {
                    // A long number near the end of the data: textint's.
                    r.pos = static_cast<size_t>(p + s - r.buf);
                    return r.ahead.n > 0;
                }
                k = digitrun(q, v);
            }
            r.ahead.v[r.ahead.n++] = static_cast<int32_t>(v);
            done = static_cast<size_t>(q - r.buf);
        }
        carry = digit >> 63;
        at += block;
        done = std::max(done, at);
    }
    r.pos = done;
    return r.ahead.n > 0;
}

namespace {

// The first byte not consumed: values decoded ahead are not, until read.
// Decoded text is only digits and white space, so the next value's start
// is found again by stepping over the values read.
size_t unconsumed(reader &r)
{
    if (r.ahead.next == r.ahead.n)
        return r.pos;
    size_t at = r.ahead.from;
    for (size_t k = 0;; k++) {
        while (isws(r.buf[at]))
            at++;
        if (k == r.ahead.next)
            return at;
        while (isdig(r.buf[at]))
            at++;
    }
}

}  // namespace

// On a seekable input, what was read ahead and not consumed goes back, so
// that a later reader of the same input starts where the description ends.
void giveback(reader &r)
{
    size_t keep = unconsumed(r);
    if (r.fd >= 0 && r.lim > keep && lseek(r.fd, -static_cast<off_t>(r.lim - keep), SEEK_CUR) >= 0) {
        r.lim = keep;
        r.buf[r.lim] = 0;
        r.ahead.n = r.ahead.next;
    }
}
// ---- plain text reader --------------------------------------------------------

// "%d\n": white space, an optional sign, decimal digits, white space.  The
// value is the exact number reduced modulo 2^32 to the int32 range.
int32_t textint(reader &r, const char *routine, const char *cond, bool flag)
{
    skipws(r);
    bool neg = false;
    if (r.buf[r.pos] == '+' || r.buf[r.pos] == '-') {
        neg = r.buf[r.pos] == '-';
        r.pos++;
        if (r.pos == r.lim)
            fill(r);
    }
    uint32_t v = 0;
    bool any = false;
    for (;;) {
        const unsigned char *p = r.buf + r.pos;
        if constexpr (fast) {
            for (;;) {
                int k = digitrun(p, v);
                p += k;
                if (k < 8)
                    break;
            }
        }
        while (isdig(*p))
            v = v * 10 + static_cast<uint32_t>(*p++ - '0');
        any = any || p != r.buf + r.pos;
        r.pos = static_cast<size_t>(p - r.buf);
        if (r.pos < r.lim || !fill(r))
            break;
    }
    if (!any) {
        if (flag)
            fatalat(r, routine, cond, "the mode flag");
        fatalvalue(r, routine, cond);
    }
    skipws(r);
    return static_cast<int32_t>(neg ? 0u - v : v);
}

// ---- float reader -------------------------------------------------------------

namespace {

// The floating forms of "%lg", read by the scanner the library's text
// reader uses too, through a cursor at pos; its digits are kept as the
// library keeps them.

int peekbyte(void *ctx, size_t k)
{
    auto &r = *static_cast<reader *>(ctx);
    return have(r, k + 1) ? r.buf[r.pos + k] : -1;
}

void skipbytes(void *ctx, size_t n)
{
    static_cast<reader *>(ctx)->pos += n;
}

double textfloat(reader &r)
{
    skipws(r);
    floatcursor f = {peekbyte, skipbytes, &r};
    static_assert(2 * FLOATNANCHARS < insize, "the buffer holds nan(chars) whole");
    floatscan s = floattext(&f);
    if (!s.ok)
        fatalvalue(r, "readfloat", "a floating number follows");
    skipws(r);
    return s.v;
}

}  // namespace

// ---- value readers ------------------------------------------------------------

double readfloat(reader &r)
{
    double v;
    if (r.h.binary) {
        if (r.lim - r.pos < 8 && !have(r, 8))
            fatalshort(r, "readfloat", "8 bytes remain");
        uint64_t bits = 0;
        for (int i = 7; i >= 0; i--)
            bits = bits << 8 | r.buf[r.pos + static_cast<size_t>(i)];
        r.pos += 8;
        v = std::bit_cast<double>(bits);
    } else {
        v = textfloat(r);
    }
    r.nread++;
    return v;
}

int32_t readflag(reader &r)
{
    // The flag is always text; the white space after it is skipped before
    // the binary part begins.
    int32_t v = textint(r, "writeheader", "the mode flag is a decimal integer", true);
    r.nread = 0;
    return v;
}

void endinput(reader &r)
{
    if (!r.h.binary && r.ahead.next == r.ahead.n) {
        r.intail = true;
        skipws(r);
    }
}

namespace {

void restart(reader &r)
{
    r.consumed = 0;
    r.nread = -1;
    r.intail = false;
    r.ahead.n = r.ahead.next = 0;
    r.h = header{};
}

}  // namespace

void readfrom(reader &r, int fd)
{
    restart(r);
    r.fd = fd;
    r.buf = r.store;
    r.buf[0] = 0;
    r.pos = r.lim = 0;
    r.eof = false;
}

void readfrom(reader &r, const unsigned char *p, size_t len)
{
    restart(r);
    r.mem.assign(p, p + len);
    r.mem.resize(len + 8);
    r.fd = -1;
    r.buf = r.mem.data();
    r.pos = 0;
    r.lim = len;
    r.eof = true;
}

}  // namespace hashout
