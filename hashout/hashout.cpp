// hashout: reads the description of a generated hash function on standard
// input and writes its C source: a comment block that repeats the header,
// the tables as static arrays, and the function hash.
//
// Every value is written as soon as it is read; nothing but the header is
// kept.  Input and output go through large buffers of our own, and integers
// are parsed and formatted here, since a description may hold tens of
// millions of values.
//
// Contents, in the order the data flows:
//   input buffer       the bytes read and not yet consumed
//   fatal checks       the one diagnostic line, where and what
//   word at a time     the bit tricks of the fast text paths
//   fast text reader   table values decoded ahead, block by block
//   plain text reader  "%d\n"
//   float reader       "%lg\n"
//   binary reader      little-endian values
//   value readers      readint and readfloat, over the encodings
//   output buffer      the fixed text
//   fast decimal out   the table values
//   writers            comment block, tables, function
//   command line
// then the public edge (flags, the seams of the tests and harnesses, emit)
// and main.

#include "hashout.h"

#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

// The fast paths: words read at a time in the text readers, table values
// decoded ahead, digits written four at a time.  They load words as
// little-endian.  A build with HASHOUT_PLAIN (cmake -DPLAIN=ON) turns them
// all off, so that the tests cover the plain paths too.
#ifdef HASHOUT_PLAIN
constexpr bool fast = false;
#else
constexpr bool fast = std::endian::native == std::endian::little;
#endif

// The description header.  c, numiter, hasseed and seed are only echoed.
int32_t binary, d, n, m, maxlen, minklen, maxklen, minchar, maxchar, loop;

// ---- input buffer -------------------------------------------------------------

// The bytes buf[pos..lim) are read but not yet consumed; buf[lim] always
// holds a NUL, which is neither a digit nor white space, so the scanning
// loops stop at the end of the data without a bounds test of their own.
// Behind the NUL, seven bytes more, so that a word can be loaded anywhere
// up to it.
constexpr size_t insize = 1 << 17;
unsigned char inbuf[insize + 8];
std::vector<unsigned char> inmem;
unsigned char *buf = inbuf;
size_t pos, lim;
long long consumed;  // stream offset of buf[0]
int infd = 0;
bool ineof;

// Number of values read after the mode flag: the index of the value being
// read, for the diagnostics; -1 while the flag is read.
long long nread = -1;
// Set once the last value is read, while the white space after it is.
bool intail;

[[noreturn]] void fatalat(const char *routine, const char *cond, const std::string &what,
                          const std::string &note);
std::string valuename();

// Moves the unconsumed bytes to the front and reads more behind them.
// Returns false when nothing more came.
bool fill()
{
    if (ineof)
        return false;
    if (pos > 0) {
        std::memmove(buf, buf + pos, lim - pos);
        consumed += static_cast<long long>(pos);
        lim -= pos;
        pos = 0;
        buf[lim] = 0;
    }
    if (lim == insize)
        return false;
    ssize_t got;
    do
        got = read(infd, buf + lim, insize - lim);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        // Never a verdict on part of the input: a failed read is fatal.
        ineof = true;
        fatalat("fill", (std::string("the input can be read (") + std::strerror(errno) + ")").c_str(),
                valuename(), "");
    }
    if (got == 0) {
        ineof = true;
        return false;
    }
    lim += static_cast<size_t>(got);
    buf[lim] = 0;
    return true;
}

// Makes at least k bytes available when the input holds them.
bool have(size_t k)
{
    while (lim - pos < k)
        if (!fill())
            return false;
    return true;
}

// The white space of scanf in the C locale.
constexpr bool isws(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool isdig(unsigned char c)
{
    return c >= '0' && c <= '9';
}

void skipws()
{
    for (;;) {
        while (isws(buf[pos]))
            pos++;
        if (pos < lim || !fill())
            return;
    }
}

void flushbuf();
void giveback();

// ---- fatal checks -------------------------------------------------------------

const char *const headnames[] = {
    "d", "n", "m", "c", "maxlen", "minklen", "maxklen",
    "minchar", "maxchar", "loop", "numiter", "hasseed", "seed",
};
constexpr long long nhead = sizeof headnames / sizeof *headnames;

// Names the value with index nread: a header field, g[i], or a table cell.
std::string valuename()
{
    char s[96];
    long long k = nread;
    long long row = static_cast<long long>(maxlen) * 256;
    if (k < 0)
        return "the mode flag";
    if (k < nhead)
        return headnames[k];
    k -= nhead;
    // A negative n reads no g value.
    long long gcount = n > 0 ? n : 0;
    if (intail || (k >= gcount && row <= 0))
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

// Writes the one diagnostic line and stops the run.
[[noreturn]] void fatal(const char *routine, const char *cond,
                        const std::string &where)
{
    flushbuf();
    giveback();
    std::string line = "hashout: ";
    line += routine;
    line += " (hashout): check failed: ";
    line += cond;
    line += "; ";
    line += where;
    line += "\n";
    ssize_t ignored = write(2, line.data(), line.size());
    (void)ignored;
    if (fatalhook)
        fatalhook();
    std::exit(fatalstatus);
}

// The fault is where the reader stands; a note says what is left there.
[[noreturn]] void fatalat(const char *routine, const char *cond,
                          const std::string &what, const std::string &note)
{
    std::string where = "reading " + what + " at byte " +
                        std::to_string(consumed + static_cast<long long>(pos));
    if (!note.empty())
        where += " (" + note + ")";
    fatal(routine, cond, where);
}

[[noreturn]] void fatalat(const char *routine, const char *cond, const std::string &what)
{
    fatalat(routine, cond, what, pos == lim ? "end of input" : "");
}

[[noreturn]] void fatalvalue(const char *routine, const char *cond)
{
    fatalat(routine, cond, valuename());
}

// A binary value cut short: how many of its bytes are there.
[[noreturn, gnu::noinline]] void fatalshort(const char *routine, const char *cond)
{
    fatalat(routine, cond, valuename(), std::to_string(lim - pos) + " bytes left");
}

// ---- word at a time -----------------------------------------------------------

// Word-at-a-time scanning, little-endian hosts only: byte i of a word
// loaded at p is p[i].  Each mask has the high bit of a byte set where the
// byte is not of the class; the high bits are cleared before any sum, so
// that no sum carries into the next byte.
constexpr uint64_t ones = 0x0101010101010101u, high = 0x8080808080808080u;

// a holds each byte's low seven bits.  a + 0x50 sets a byte's high bit
// exactly when the byte is at least '0' (0x30 + 0x50 = 0x80), a + 0x46 when
// it is past '9' (0x3a + 0x46 = 0x80); neither sum leaves its byte (at most
// 0x7f + 0x50).  A digit is at least '0', not past '9', and below 0x80.
uint64_t nondigits(uint64_t w)
{
    uint64_t a = w & ~high;
    return (~(a + 0x50 * ones) | (a + 0x46 * ones) | w) & high;
}

// The high bit set where a byte equals c.  t is 0 in those bytes; adding
// 0x7f to its low seven bits sets the high bit of every byte with one of
// them set, and or-ing t itself adds the bytes with the high bit set: what
// is left clear is the zero bytes.
uint64_t bytesequal(uint64_t w, unsigned char c)
{
    uint64_t t = w ^ c * ones;
    return ~(((t & ~high) + 0x7f * ones) | t) & high;
}

uint64_t loadword(const unsigned char *p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Eight digits, one a byte, the first in the low byte, as a number.  After
// x * 10 + (x >> 8) the even bytes hold the two-digit pairs p0..p3 (at most
// 99).  Multiplying p0 and p2 (bytes 0 and 4) by 100 + 10^6 * 2^32, and p1
// and p3 (bytes 2 and 6) by 1 + 10^4 * 2^32, leaves 10^6 p0 + 10^4 p1 +
// 100 p2 + p3 in the high half of their sum, the low half holding at most
// 100 p0 + p1 < 2^32.
uint32_t eightvalue(uint64_t x)
{
    x = x * 10 + (x >> 8);
    x = ((x & 0x000000ff000000ffu) * (100 + (1000000ull << 32)) +
         ((x >> 16) & 0x000000ff000000ffu) * (1 + (10000ull << 32))) >> 32;
    return static_cast<uint32_t>(x);
}

// The value of the k leading digits (1 to 8) of word w.  A borrow runs
// upwards from the first non-digit only, past the digits.
uint32_t leadvalue(uint64_t w, int k)
{
    return eightvalue((w - 0x30 * ones) << (8 * (8 - k)));
}

int leadcount(uint64_t mask)
{
    return mask ? std::countr_zero(mask) / 8 : 8;
}

constexpr uint32_t pow10[10] = {1, 10, 100, 1000, 10000, 100000,
                                1000000, 10000000, 100000000, 1000000000};

// Reads the run of up to eight digits at p into v (modulo 2^32); returns
// how many there were.
[[gnu::always_inline]] inline int digitrun(const unsigned char *p, uint32_t &v)
{
    uint64_t w = loadword(p);
    int k = leadcount(nondigits(w));
    if (k > 0)
        v = v * pow10[k] + leadvalue(w, k);
    return k;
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
struct aheadvalues {
    int32_t v[512];
    size_t from;  // where the decoding began in buf
    size_t n, next;
};
aheadvalues ahead;

// The high bits of the bytes of a mask as the low 8 bits of a number.  After
// the shift the bits stand at 8i; the multiplier moves the bit of byte i to
// 56 + i, and no two partial products meet in the top byte.
uint64_t bitsof(uint64_t mask)
{
    return ((mask >> 7) * 0x0102040810204080u) >> 56;
}

// Decodes the values that start in whole clean blocks from pos on, and
// moves pos past them.  Returns false when there was none.
bool decodeahead()
{
    if constexpr (!fast)
        return false;
    constexpr size_t block = 64, margin = 32;
    ahead.n = ahead.next = 0;
    ahead.from = pos;
    size_t at = pos, done = pos;
    uint64_t carry = 0;  // the byte before the block is a digit
    while (lim - at >= block + margin && ahead.n + block / 2 <= std::size(ahead.v)) {
        const unsigned char *p = buf + at;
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
                if (q >= buf + lim - margin) {
                    // A long number near the end of the data: textint's.
                    pos = static_cast<size_t>(p + s - buf);
                    return ahead.n > 0;
                }
                k = digitrun(q, v);
            }
            ahead.v[ahead.n++] = static_cast<int32_t>(v);
            done = static_cast<size_t>(q - buf);
        }
        carry = digit >> 63;
        at += block;
        done = std::max(done, at);
    }
    pos = done;
    return ahead.n > 0;
}

// The first byte not consumed: values decoded ahead are not, until read.
// Decoded text is only digits and white space, so the next value's start
// is found again by stepping over the values read.
size_t unconsumed()
{
    if (ahead.next == ahead.n)
        return pos;
    size_t at = ahead.from;
    for (size_t k = 0;; k++) {
        while (isws(buf[at]))
            at++;
        if (k == ahead.next)
            return at;
        while (isdig(buf[at]))
            at++;
    }
}

// On a seekable input, what was read ahead and not consumed goes back, so
// that a later reader of the same input starts where the description ends.
void giveback()
{
    size_t keep = unconsumed();
    if (infd >= 0 && lim > keep && lseek(infd, -static_cast<off_t>(lim - keep), SEEK_CUR) >= 0) {
        lim = keep;
        buf[lim] = 0;
        ahead.n = ahead.next;
    }
}

// ---- plain text reader --------------------------------------------------------

// "%d\n": white space, an optional sign, decimal digits, white space.  The
// value is the exact number reduced modulo 2^32 to the int32 range.
int32_t textint(const char *routine, const char *cond, bool flag)
{
    skipws();
    bool neg = false;
    if (buf[pos] == '+' || buf[pos] == '-') {
        neg = buf[pos] == '-';
        pos++;
        if (pos == lim)
            fill();
    }
    uint32_t v = 0;
    bool any = false;
    for (;;) {
        const unsigned char *p = buf + pos;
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
        any = any || p != buf + pos;
        pos = static_cast<size_t>(p - buf);
        if (pos < lim || !fill())
            break;
    }
    if (!any) {
        if (flag)
            fatalat(routine, cond, "the mode flag");
        fatalvalue(routine, cond);
    }
    skipws();
    return static_cast<int32_t>(neg ? 0u - v : v);
}

// ---- float reader -------------------------------------------------------------

// The floating forms of "%lg", taken as the longest prefix that forms a
// number (the way strtod takes them): decimal with optional fraction and
// exponent, hexadecimal with optional binary exponent, inf, infinity, nan and
// nan(chars), each with an optional sign, letters in either case.
//
// Mantissa digits are kept up to a bound that still rounds correctly, with
// one sticky digit standing for the rest, so a number of any length is read
// in flat memory.

unsigned char peekat(size_t k)
{
    return have(k + 1) ? buf[pos + k] : 0;
}

bool matchword(size_t at, const char *w)
{
    for (size_t i = 0; w[i]; i++) {
        unsigned char c = peekat(at + i);
        if (c != static_cast<unsigned char>(w[i]) &&
            c != static_cast<unsigned char>(w[i] - 'a' + 'A'))
            return false;
    }
    return true;
}

int hexval(unsigned char c)
{
    if (isdig(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int digitval(unsigned char c, bool hex)
{
    if (hex)
        return hexval(c);
    return isdig(c) ? c - '0' : -1;
}

bool isnchar(unsigned char c)
{
    return isdig(c) || c == '_' || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
}

// Reads the digits and the point of a mantissa, in base 10 or 16, into
// digits (leading zeros dropped, at most keep digits, then one sticky
// digit), and returns the exponent (in digits) that scales them.
long long mantissa(std::string &digits, bool hex, bool &any)
{
    const size_t keep = hex ? 32 : 800;
    long long scale = 0;
    bool sticky = false, point = false;
    for (;;) {
        unsigned char c = peekat(0);
        if (c == '.' && !point) {
            point = true;
            pos++;
            continue;
        }
        int v = digitval(c, hex);
        if (v < 0)
            break;
        any = true;
        pos++;
        if (digits.empty() && v == 0) {
            if (point)
                scale--;
        } else if (digits.size() < keep) {
            digits += static_cast<char>(c);
            if (point)
                scale--;
        } else {
            sticky = sticky || v != 0;
            if (!point)
                scale++;
        }
    }
    if (sticky) {
        digits += '1';
        scale--;
    }
    return scale;
}

// An exponent part: marker, optional sign, digits; consumed only when whole.
// Large exponents are clamped where the result no longer changes.
long long exponent(char lower)
{
    unsigned char c = peekat(0);
    if (c != static_cast<unsigned char>(lower) &&
        c != static_cast<unsigned char>(lower - 'a' + 'A'))
        return 0;
    size_t at = 1;
    bool neg = false;
    if (peekat(1) == '+' || peekat(1) == '-') {
        neg = peekat(1) == '-';
        at = 2;
    }
    if (!isdig(peekat(at)))
        return 0;
    pos += at;
    long long e = 0;
    while (isdig(peekat(0))) {
        if (e < 1000000000)
            e = e * 10 + (buf[pos] - '0');
        pos++;
    }
    return neg ? -e : e;
}

double textfloat()
{
    skipws();
    std::string num;
    if (peekat(0) == '+' || peekat(0) == '-') {
        if (buf[pos] == '-')
            num += '-';
        pos++;
    }
    if (matchword(0, "inf")) {
        pos += matchword(3, "inity") ? 8 : 3;
        num += "inf";
    } else if (matchword(0, "nan")) {
        pos += 3;
        // nan(chars) counts only with its closing parenthesis.
        size_t k = 1;
        if (peekat(0) == '(') {
            while (k < insize / 2 && isnchar(peekat(k)))
                k++;
            if (peekat(k) == ')')
                pos += k + 1;
        }
        num += "nan";
    } else {
        bool hex = peekat(0) == '0' && (peekat(1) == 'x' || peekat(1) == 'X') &&
                   (hexval(peekat(2)) >= 0 ||
                    (peekat(2) == '.' && hexval(peekat(3)) >= 0));
        if (hex) {
            pos += 2;
            num += "0x";
        }
        std::string digits;
        bool any = false;
        long long scale = mantissa(digits, hex, any);
        if (!any)
            fatalvalue("readfloat", "a floating number follows");
        long long e = exponent(hex ? 'p' : 'e');
        e += hex ? 4 * scale : scale;
        if (e > 2000000000)
            e = 2000000000;
        if (e < -2000000000)
            e = -2000000000;
        num += digits.empty() ? std::string("0") : digits;
        num += hex ? 'p' : 'e';
        num += std::to_string(e);
    }
    skipws();
    return std::strtod(num.c_str(), nullptr);
}

// ---- binary reader ------------------------------------------------------------

[[gnu::always_inline]] inline uint64_t lebytes(int k, const char *routine, const char *cond)
{
    if (lim - pos < static_cast<size_t>(k) && !have(static_cast<size_t>(k)))
        fatalshort(routine, cond);
    const unsigned char *p = buf + pos;
    pos += static_cast<size_t>(k);
    uint64_t v = 0;
    for (int i = k - 1; i >= 0; i--)
        v = v << 8 | p[i];
    return v;
}


// ---- value readers ------------------------------------------------------------

[[gnu::always_inline]] inline int32_t readint()
{
    int32_t v;
    if (binary)
        v = static_cast<int32_t>(
            static_cast<uint32_t>(lebytes(4, "readint", "4 bytes remain")));
    else if (ahead.next < ahead.n || (nread >= nhead && decodeahead()))
        v = ahead.v[ahead.next++];
    else
        v = textint("readint", "a decimal integer follows", false);
    nread++;
    return v;
}

double readfloat()
{
    double v;
    if (binary)
        v = std::bit_cast<double>(lebytes(8, "readfloat", "8 bytes remain"));
    else
        v = textfloat();
    nread++;
    return v;
}

// ---- output buffer ------------------------------------------------------------

constexpr size_t outsize = 1 << 17;
char outbuf[outsize];
size_t outpos;
int outfd = 1;
long long outleft = -1;  // bytes a harness lets the run write; -1: no bound
// On a terminal each piece of text is written at once, so that the comment
// lines show as their values are read; elsewhere the buffer fills first.
bool lineflush;


// A failed write is fatal: a truncated source must not pass for a whole one.
void flushbuf()
{
    if (outleft >= 0) {
        outleft -= static_cast<long long>(outpos);
        if (outleft < 0 && fatalhook) {
            outpos = 0;
            fatalhook();
        }
    }
    size_t done = 0;
    while (done < outpos && outfd >= 0) {
        ssize_t put = write(outfd, outbuf + done, outpos - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            const char *why = put < 0 ? std::strerror(errno) : "nothing was written";
            outpos = 0;
            fatal("flushbuf", (std::string("the output can be written (") + why + ")").c_str(),
                  "writing standard output");
        }
        done += static_cast<size_t>(put);
    }
    outpos = 0;
}

void room(size_t k)
{
    if (outsize - outpos < k)
        flushbuf();
}

// Fixed text without conversions, copied as it is.
void puttext(std::string_view s)
{
    room(s.size());
    std::memcpy(outbuf + outpos, s.data(), s.size());
    outpos += s.size();
    if (lineflush)
        flushbuf();
}

// printf into the output buffer, for the fixed text with conversions; the
// tables go through putvalue.  No locale is ever set, so %g writes a full
// stop.
[[gnu::format(printf, 1, 2)]] void putf(const char *fmt, ...)
{
    room(512);
    va_list ap;
    va_start(ap, fmt);
    int k = std::vsnprintf(outbuf + outpos, outsize - outpos, fmt, ap);
    va_end(ap);
    if (k > 0)
        outpos += static_cast<size_t>(k);
    if (lineflush)
        flushbuf();
}

// ---- fast decimal output ------------------------------------------------------

// The four decimal digits of each number below 10000.
struct quads {
    char d[10000][4];
    constexpr quads() : d()
    {
        for (int i = 0; i < 10000; i++)
            for (int k = 3, v = i; k >= 0; k--, v /= 10)
                d[i][k] = static_cast<char>('0' + v % 10);
    }
};
constexpr quads quad;

// Decimal digits of u < 10^8, most significant first, in one word.
[[gnu::always_inline]] inline uint64_t eightdigits(uint32_t u)
{
    uint32_t hi, lo;
    std::memcpy(&hi, quad.d[u / 10000], 4);
    std::memcpy(&lo, quad.d[u % 10000], 4);
    return hi | static_cast<uint64_t>(lo) << 32;
}

// The number of decimal digits of u, from its bit width w: t = floor(w log10
// 2) (1233 / 4096 stands for log10 2, exactly enough for w up to 32), and
// 10^(t-1) <= 2^(w-1) <= u < 2^w < 10^(t+1), so u has t digits, or t + 1
// from 10^t on.
[[gnu::always_inline]] inline int declen(uint32_t u)
{
    int t = (std::bit_width(u | 1) * 1233) >> 12;
    return t + ((u | 1) >= pow10[t]);
}

// Writes v in decimal at p, which has room for 16 bytes; returns the end.
[[gnu::always_inline]] inline char *putdec(char *p, int32_t v)
{
    if constexpr (!fast)
        return std::to_chars(p, p + 12, v).ptr;
    uint32_t u = static_cast<uint32_t>(v);
    if (v < 0) {
        *p++ = '-';
        u = 0u - u;
    }
    int len = 8;
    if (u >= 100000000) {
        uint32_t top = u / 100000000;
        u %= 100000000;
        if (top >= 10)
            *p++ = static_cast<char>('0' + top / 10);
        *p++ = static_cast<char>('0' + top % 10);
    } else {
        len = declen(u);
    }
    uint64_t digits = eightdigits(u) >> (8 * (8 - len));
    std::memcpy(p, &digits, 8);
    return p + len;
}

// ---- writers: comment block ---------------------------------------------------

void writeheader()
{
    // The flag is always text; the white space after it is skipped before
    // the binary part begins.
    binary = textint("writeheader", "the mode flag is a decimal integer", true);
    nread = 0;
    puttext("/*\n");
    d = readint();
    putf(" * d=%d\n", d);
    n = readint();
    putf(" * n=%d\n", n);
    m = readint();
    putf(" * m=%d\n", m);
    double c = readfloat();
    putf(" * c=%g\n", c);
    maxlen = readint();
    putf(" * maxlen=%d\n", maxlen);
    minklen = readint();
    putf(" * minklen=%d\n", minklen);
    maxklen = readint();
    putf(" * maxklen=%d\n", maxklen);
    minchar = readint();
    putf(" * minchar=%d\n", minchar);
    maxchar = readint();
    putf(" * maxchar=%d\n", maxchar);
    loop = readint();
    putf(" * loop=%d\n", loop);
    int32_t numiter = readint();
    putf(" * numiter=%d\n", numiter);
    int32_t hasseed = readint();
    int32_t seed = readint();
    if (hasseed)
        putf(" * seed=%d\n", seed);
    else
        puttext(" * seed=\n");
    puttext(" */\n");
}

// ---- writers: tables ----------------------------------------------------------

// Ten values to a line, each followed by a comma; a space between values on
// a line and a newline after the tenth.  The counter runs across rows.
struct layout {
    int col = 0;
};

[[gnu::always_inline]] inline void putvalue(layout &l, int32_t v)
{
    room(24);
    // A local pointer: stores through char may alias the globals.
    char *p = outbuf + outpos;
    if (l.col == 0)
        *p++ = '\t';
    p = putdec(p, v);
    *p++ = ',';
    if (++l.col == 10) {
        *p++ = '\n';
        l.col = 0;
    } else {
        *p++ = ' ';
    }
    outpos = static_cast<size_t>(p - outbuf);
}

void closetable(const layout &l)
{
    if (l.col != 0)
        puttext("\n");
    puttext("};\n");
}

void writeg()
{
    puttext("\n");
    puttext("static int g[] = {\n");
    layout l;
    for (int32_t i = 0; i < n; i++)
        putvalue(l, readint());
    closetable(l);
}

// Every row carries 256 values; with charrange only the columns minchar to
// maxchar are written.
void writet(int32_t t)
{
    puttext("\n");
    // "static int T%d[] = {\n", without a format call: a description may
    // declare millions of empty tables.
    char name[24];
    puttext("static int T");
    puttext({name, static_cast<size_t>(std::to_chars(name, name + sizeof name, t).ptr - name)});
    puttext("[] = {\n");
    layout l;
    for (int32_t r = 0; r < maxlen; r++)
        for (int32_t b = 0; b < 256; b++) {
            int32_t v = readint();
            if (!charrange || (minchar <= b && b <= maxchar))
                putvalue(l, v);
        }
    closetable(l);
}

// ---- writers: function --------------------------------------------------------

// The header's int32 arithmetic wraps; compute it in uint32 so that no header
// overflows.
int32_t wrapadd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t wrapmul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

int32_t wrapneg(int32_t a)
{
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}

void writehash()
{
    // base: index of byte 0 in row 0; nchars: width of a row; wrap: first
    // index past the last row.
    int32_t base = charrange ? wrapneg(minchar) : 0;
    int32_t nchars = charrange ? wrapadd(wrapadd(maxchar, wrapneg(minchar)), 1) : 256;
    int32_t wrap = charrange ? wrapadd(wrapmul(maxlen, nchars), wrapneg(minchar))
                             : wrapmul(maxlen, 256);
    // The two-table forms when d is 2, the three-table forms otherwise; the
    // lines that touch f2 and T2 only when d is 3 (a d of 4 takes the
    // three-table forms but has no such lines).
    bool twoforms = d == 2, f2lines = d == 3;

    puttext("\n");
    puttext("#define uchar unsigned char\n");
    puttext("\n");
    puttext("int\n");
    putf("hash(const uchar *key%s)\n", withlen ? ", int len" : "");
    puttext("{\n");
    if (maxlen > 1)
        puttext("\tint i;\n");
    puttext("\tunsigned ");
    puttext(twoforms ? "f0, f1;\n" : "f0, f1, f2;\n");
    puttext("\tconst uchar *kp = key;\n");
    puttext("\n");
    if (strict && withlen) {
        putf("\tif (len < %d || len > %d)\n", minklen, maxklen);
        puttext("\t\treturn -1;\n");
        puttext("\n");
    }
    puttext("\tfor (");
    if (maxlen > 1)
        putf("i=%d, ", base);
    puttext(twoforms ? "f0=f1=0; *kp; ++kp) {\n" : "f0=f1=f2=0; *kp; ++kp) {\n");
    if (strict && charrange) {
        putf("\t\tif (*kp < %d || *kp > %d)\n", minchar, maxchar);
        puttext("\t\t\treturn -1;\n");
    }
    if (strict && !withlen) {
        putf("\t\tif (kp-key > %d)\n", wrapadd(maxklen, -1));
        puttext("\t\t\treturn -1;\n");
    }
    if (maxlen > 1) {
        // Cycling rows: the index walks one row per byte and, when keys may
        // be longer than the table, starts over at row 0.
        puttext("\t\tf0 += T0[i + *kp];\n");
        puttext("\t\tf1 += T1[i + *kp];\n");
        if (f2lines)
            puttext("\t\tf2 += T2[i + *kp];\n");
        putf("\t\ti += %d;\n", nchars);
        if (maxlen < maxklen)
            putf("\t\tif (i >= %d)\n\t\t\ti = %d;\n", wrap, base);
    } else {
        // One row: every byte uses row 0 at a fixed offset.
        putf("\t\tf0 += T0[%d + *kp];\n", base);
        putf("\t\tf1 += T1[%d + *kp];\n", base);
        if (f2lines)
            putf("\t\tf2 += T2[%d + *kp];\n", base);
    }
    puttext("\t}\n");
    if (strict && !withlen) {
        puttext("\n");
        putf("\tif (kp-key < %d)\n", minklen);
        puttext("\t\treturn -1;\n");
    }
    puttext("\n");
    putf("\tf0 %%= %d;\n", n);
    putf("\tf1 %%= %d;\n", n);
    if (f2lines)
        putf("\tf2 %%= %d;\n", n);
    puttext("\n");
    if (loop) {
        // Step the later sums away from positions already taken.
        putf("\tif (f1 == f0 && ++f1 >= %d)\n", n);
        puttext("\t\tf1 = 0;\n");
        if (!twoforms) {
            putf("\tif (f2 == f0 && ++f2 >= %d)\n", n);
            puttext("\t\tf2 = 0;\n");
            puttext("\tif (f1 == f2) {\n");
            putf("\t\tif (++f2 >= %d)\n", n);
            puttext("\t\t\tf2 = 0;\n");
            putf("\t\tif (f2 == f0 && ++f2 >= %d)\n", n);
            puttext("\t\t\tf2 = 0;\n");
            puttext("\t}\n");
        }
        puttext("\n");
    }
    if (twoforms)
        putf("\treturn (g[f0] + g[f1]) %% %d;\n", m);
    else
        putf("\treturn (g[f0] + g[f1] + g[f2]) %% %d;\n", m);
    puttext("}\n");
}

// The white space after the last value is consumed too, as after every
// value, when the fast reader left it.
void endinput()
{
    if (!binary && ahead.next == ahead.n) {
        intail = true;
        skipws();
    }
}

// ---- command line -------------------------------------------------------------

// Only the program has a command line; the harnesses call emit.
#ifndef HASHOUT_NOMAIN

[[noreturn]] void printusage()
{
    static const char usage[] = "usage: hashout [-n] [-s] [-l]\n";
    ssize_t ignored = write(2, usage, sizeof usage - 1);
    (void)ignored;
    std::exit(1);
}

void parseargs(int argc, char **argv)
{
    // glibc reorders arguments unless told not to by a leading '+'.
#ifdef __GLIBC__
    const char *opts = "+nsl";
#else
    const char *opts = "nsl";
#endif
    int c;
    while ((c = getopt(argc, argv, opts)) != -1) {
        switch (c) {
        case 'n':
            charrange = 0;
            break;
        case 's':
            strict = 1;
            break;
        case 'l':
            withlen = 1;
            break;
        default:
            printusage();
        }
    }
}

#endif

}  // namespace

// ---- public edge --------------------------------------------------------------

int32_t charrange = 1;
int32_t strict = 0;
int32_t withlen = 0;

void (*fatalhook)() = nullptr;

void setfiles(int in, int out, long long outmax)
{
    outleft = outmax;
    infd = in;
    outfd = out;
    // A fresh reader, so that a harness runs again on another input.
    buf = inbuf;
    buf[0] = 0;
    pos = lim = 0;
    consumed = 0;
    ineof = false;
    nread = -1;
    intail = false;
    ahead.n = ahead.next = 0;
    outpos = 0;
}

void setinput(const unsigned char *p, size_t len)
{
    inmem.assign(p, p + len);
    inmem.resize(len + 8);
    buf = inmem.data();
    pos = 0;
    lim = len;
    consumed = 0;
    ineof = true;
    infd = -1;
    nread = -1;
    intail = false;
    ahead.n = ahead.next = 0;
    outpos = 0;
}

void emit()
{
    lineflush = outfd >= 0 && isatty(outfd);
    writeheader();
    writeg();
    for (int32_t t = 0; t < d; t++)
        writet(t);
    endinput();
    writehash();
    flushbuf();
    giveback();
}

#ifndef HASHOUT_NOMAIN
int main(int argc, char **argv)
{
    parseargs(argc, argv);
    emit();
    return 0;
}
#endif
