// What hashgen writes: the description for hashout, and the key table in C.

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "write.h"

#include "team.h"

extern "C" {
#include "func.h"
}

void flush(output &o)
{
    size_t done = 0;
    while (done < o.len) {
        ssize_t wrote = write(o.fd, o.buf + done, o.len - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            std::string why = std::string("the output can be written (") +
                              (wrote < 0 ? std::strerror(errno) : "nothing written") + ")";
            fatal("flush", "write", why.c_str(), (std::string("writing ") + o.name).c_str());
        }
        done += static_cast<size_t>(wrote);
    }
    o.len = 0;
}

void put(output &o, std::string_view s)
{
    while (!s.empty()) {
        if (o.len == sizeof o.buf)
            flush(o);
        size_t k = std::min(s.size(), sizeof o.buf - o.len);
        std::memcpy(o.buf + o.len, s.data(), k);
        o.len += k;
        s.remove_prefix(k);
    }
}

namespace {

struct encoder {
    output &o;
    bool binary;
};

// A value and its newline at p, at most textmost bytes; returns their end.
constexpr size_t textmost = 12;
char *format(char *p, int32_t v)
{
    p = std::to_chars(p, p + textmost - 1, v).ptr;
    *p++ = '\n';
    return p;
}

// Straight into the buffer: the tables are most of the output.
void putint(encoder &e, int32_t v)
{
    if (sizeof e.o.buf - e.o.len < textmost)
        flush(e.o);
    e.o.len = static_cast<size_t>(format(e.o.buf + e.o.len, v) - e.o.buf);
}

// The values of a block, formatted by one member of a team.
constexpr size_t blockvalues = size_t{1} << 16;

// The count little-endian values at p, a line each: a large array is
// formatted by a team of at most jobs members, a block a member, and the
// blocks put in order between the team's rounds.
void putvalues(encoder &e, const unsigned char *p, size_t count, int jobs)
{
    if (jobs <= 1 || count < 2 * blockvalues) {
        for (size_t i = 0; i < count; i++)
            putint(e, toint(ld32(p + 4 * i)));
        return;
    }
    auto blocks = static_cast<size_t>(jobs);
    std::vector<std::vector<char>> text(blocks, std::vector<char>(textmost * blockvalues));
    std::vector<size_t> used(blocks);
    for (size_t from = 0; from < count; from += blocks * blockvalues) {
        runteam(jobs, [&](const team &t, int i) {
            for (auto b = static_cast<size_t>(i); b < blocks; b += static_cast<size_t>(t.size)) {
                size_t lo = std::min(count, from + b * blockvalues), hi = std::min(count, lo + blockvalues);
                char *q = text[b].data();
                for (size_t k = lo; k < hi; k++)
                    q = format(q, toint(ld32(p + 4 * k)));
                used[b] = static_cast<size_t>(q - text[b].data());
            }
        });
        for (size_t b = 0; b < blocks; b++)
            put(e.o, {text[b].data(), used[b]});
    }
}

void putdouble(encoder &e, double c)
{
    char s[32];
    char *end = std::to_chars(s, s + 31, c).ptr;
    *end++ = '\n';
    put(e.o, {s, static_cast<size_t>(end - s)});
}

void puthead(encoder &e, int32_t v)
{
    putint(e, v);
}

void puthead(encoder &e, double v)
{
    putdouble(e, v);
}

void encodevalue(unsigned char *p, int32_t v)
{
    st32(p, static_cast<uint32_t>(v));
}

void encodevalue(unsigned char *p, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int k = 0; k < 8; k++)
        p[k] = static_cast<unsigned char>(bits >> (8 * k));
}

}  // namespace

// The binary flag takes four bytes, the blanks after it skipped by every
// reader, so that g, 56 bytes after them, lies on a 4-byte boundary of a
// mapped file and none of its values straddles two cache lines.
void encodehead(const heheader &h, unsigned char *out)
{
    std::memcpy(out, "1  \n", 4);
#define HEADFIELD_ENCODE(name, type) encodevalue(out + 4 + offsetof(headbytes, name), h.name);
    HEADFIELDS(HEADFIELD_ENCODE)
#undef HEADFIELD_ENCODE
}

// The mode flag, the header, g, and every table row with all 256 columns.
void writedescription(output &o, const hefunc *f, bool binary, int jobs)
{
    size_t values = static_cast<size_t>(f->h.n), tables = static_cast<size_t>(f->h.d) * f->tbytes;
    if (binary) {
        unsigned char head[binaryhead];
        encodehead(f->h, head);
        put(o, {reinterpret_cast<const char *>(head), sizeof head});
        put(o, {reinterpret_cast<const char *>(f->g), 4 * values});
        put(o, {reinterpret_cast<const char *>(f->t), tables});
        return;
    }
    put(o, "0\n");
    encoder e{o, binary};
#define HEADFIELD_PUT(name, type) puthead(e, f->h.name);
    HEADFIELDS(HEADFIELD_PUT)
#undef HEADFIELD_PUT
    putvalues(e, f->g, values, jobs);
    putvalues(e, f->t, tables / 4, jobs);
}

// Octal escapes take at most three digits, so the next byte is never read
// as part of one; a question mark after another is escaped against
// trigraphs.
std::string cquote(const unsigned char *key, size_t len)
{
    std::string s = "\"";
    for (size_t i = 0; i < len; i++) {
        unsigned char c = key[i];
        switch (c) {
        case '"': s += "\\\""; break;
        case '\\': s += "\\\\"; break;
        case '\n': s += "\\n"; break;
        case '\r': s += "\\r"; break;
        case '\t': s += "\\t"; break;
        case '?':
            s += i > 0 && key[i - 1] == '?' ? "\\?" : "?";
            break;
        default:
            if (c >= 0x20 && c < 0x7f) {
                s += static_cast<char>(c);
            } else {
                char oct[8];
                std::snprintf(oct, sizeof oct, "\\%03o", c);
                s += oct;
            }
        }
    }
    return s + "\"";
}

// An empty list still gets one entry in each array, since C has no empty
// initializer: an empty string whose length -1 matches no string.  The
// extern declarations give the consts external linkage in C++ too (a
// namespace-scope const is internal there), and the tables are no unused
// internal consts.
void writekeytable(output &o, const keyset *ks, std::string_view prefix)
{
    size_t count = keycount(ks);
    auto name = [&](std::string_view what) {
        put(o, prefix);
        put(o, what);
    };
    put(o, "/*\n * The keys of hash(), by value: ");
    name("keys[h] is the key whose value is h,\n * and ");
    name("keylen[h] its length.  A string s of length len is a key when\n *\n"
         " *\th = hash(s) (or hash(s, len)), h >= 0 && len == ");
    name("keylen[h] &&\n *\t    memcmp(");
    name("keys[h], s, len) == 0\n */\n\nextern const int ");
    name("nkeys;\nextern const char *const ");
    name("keys[];\nextern const int ");
    name("keylen[];\n\nconst int ");
    name("nkeys = ");
    put(o, std::to_string(count));
    put(o, ";\n\nconst char *const ");
    name("keys[] = {\n");
    for (size_t i = 0; i < count; i++) {
        const unsigned char *k = ks->first[i];
        put(o, "\t");
        put(o, cquote(k, std::strlen(reinterpret_cast<const char *>(k))));
        put(o, ",\n");
    }
    if (count == 0)
        put(o, "\t\"\",\n");
    put(o, "};\n\nconst int ");
    name("keylen[] = {\n");
    for (size_t i = 0; i < count; i++) {
        put(o, "\t");
        put(o, std::to_string(std::strlen(reinterpret_cast<const char *>(ks->first[i]))));
        put(o, ",\n");
    }
    if (count == 0)
        put(o, "\t-1,\n");
    put(o, "};\n");
}
