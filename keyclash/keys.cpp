#include "keys.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "misc.h"

namespace {

void grow(keyset *ks)
{
    size_t oldn = static_cast<size_t>(ks->limit - ks->first);
    if (oldn >= SIZE_MAX / (2 * sizeof(unsigned char *)))
        fatal("grow", "keys", "the capacity is below the word limit");
    size_t newn = 2 * oldn > 32 ? 2 * oldn : 32;
    ks->first = static_cast<unsigned char **>(xrealloc(ks->first, newn * sizeof(unsigned char *)));
    ks->last = ks->first + oldn;
    ks->limit = ks->first + newn;
}

// Room in the array for the next key, whose line number it returns.
size_t makeroom(keyset *ks)
{
    size_t lineno = keycount(ks) + 1;
    readingline = lineno;
    if (ks->last == ks->limit)
        grow(ks);
    // The line numbers are ints in the report.
    if (lineno > INT_MAX)
        fatal("savekey", "keys", "the line number fits an int",
              ("at line " + std::to_string(lineno)).c_str());
    return lineno;
}

// Copies a key of klen bytes, its line checked, into the arena.
void store(keyset *ks, const unsigned char *line, size_t klen)
{
    if (static_cast<int32_t>(klen) > ks->longest)
        ks->longest = static_cast<int32_t>(klen);
    unsigned char *copy = arenaalloc(ks->text, klen + 1);
    std::memcpy(copy, line, klen);
    copy[klen] = 0;
    *ks->last++ = copy;
}

// Counts a key that ends in a carriage return, and the first one's line.
void notecr(keyload *mode, const unsigned char *key, size_t klen, size_t lineno)
{
    if (klen > 0 && key[klen - 1] == '\r' && mode->crkeys++ == 0)
        mode->crline = lineno;
}

[[noreturn]] void badline(const char *cond, size_t lineno)
{
    fatal("savekey", "keys", cond, ("at line " + std::to_string(lineno)).c_str());
}

// hashgen's checks of one read of len bytes, the last of the input when
// last: each fault is named, and a last line without its newline is a key.
// clean: no NUL in the read.
void savelenient(keyset *ks, unsigned char *line, size_t len, bool last, bool clean, keyload *mode)
{
    size_t lineno = makeroom(ks);
    bool nl = len > 0 && line[len - 1] == '\n';
    size_t klen = nl ? len - 1 : len;
    if (!nl && !last)
        badline("the line is shorter than 4096 bytes", lineno);
    if (!clean && std::memchr(line, '\0', klen))
        badline("the line holds no NUL byte", lineno);
    notecr(mode, line, klen, lineno);
    mode->unended = !nl;
    store(ks, line, klen);
}

}  // namespace

void savekey(keyset *ks, unsigned char *line, size_t len)
{
    size_t lineno = makeroom(ks);
    // A read ends after its first newline, so a newline can only be its
    // last byte.
    bool nl = len > 0 && line[len - 1] == '\n';
    size_t klen = nl ? len - 1 : len;
    if (!nl || std::memchr(line, '\0', klen))
        fatal("savekey", "keys", "the line ends at its newline",
              ("at line " + std::to_string(lineno)).c_str());
    store(ks, line, klen);
}

keyset *newkeys()
{
    auto *ks = static_cast<keyset *>(xmalloc(sizeof(keyset)));
    ks->text = arenanew();
    ks->first = ks->limit = ks->last = nullptr;
    ks->longest = 0;
    ks->lens = nullptr;
    return ks;
}

// Reads in large blocks and cuts them into the reads that a line-at-a-time
// reader of linemax bytes would see.  A block without a NUL spares each of
// its lines that search.  A read error is fatal: a verdict on part of a
// list would pass for one on all of it.
void loadkeys(keyset *ks, FILE *stream, keyload *mode)
{
    static unsigned char buf[1 << 18];
    size_t have = 0;
    bool eof = false, clean = true;  // clean: no NUL in the buffer
    for (;;) {
        if (!eof && have < sizeof buf) {
            size_t got = std::fread(buf + have, 1, sizeof buf - have, stream);
            if (std::ferror(stream)) {
                // The line reached: the lines whole in the buffer are read.
                std::string why = std::string("the input can be read (") + std::strerror(errno) + ")";
                size_t line = keycount(ks) + 1 + static_cast<size_t>(std::count(buf, buf + have + got, '\n'));
                fatal("loadkeys", "keys", why.c_str(), ("at line " + std::to_string(line)).c_str());
            }
            clean = clean && !std::memchr(buf + have, '\0', got);
            have += got;
            eof = got == 0;
            if (!eof)
                continue;
        }
        if (have == 0)
            break;
        unsigned char *p = buf, *end = buf + have;
        while (p < end) {
            size_t window = static_cast<size_t>(end - p) < linemax ? static_cast<size_t>(end - p) : linemax;
            auto *nl = static_cast<unsigned char *>(std::memchr(p, '\n', window));
            // Without a newline in sight, a short window may only mean that
            // the rest of the line is not read yet.
            if (!nl && window < linemax && !eof)
                break;
            size_t len = nl ? static_cast<size_t>(nl - p) + 1 : window;
            if (nl && clean) {
                size_t lineno = makeroom(ks);
                if (mode)
                    notecr(mode, p, len - 1, lineno);
                store(ks, p, len - 1);
            } else if (mode) {
                // Short of linemax without a newline: the input's last line.
                savelenient(ks, p, len, !nl && window < linemax, clean, mode);
            } else {
                savekey(ks, p, len);
            }
            p += len;
        }
        have = static_cast<size_t>(end - p);
        std::memmove(buf, p, have);
        clean = !std::memchr(buf, '\0', have);
    }
    readingline = 0;
}

keyset *readkeys(FILE *stream)
{
    keyset *ks = newkeys();
    loadkeys(ks, stream);
    return ks;
}

void freekeys(keyset *ks)
{
    if (!ks)
        return;
    arenafree(ks->text);
    release(ks->first);
    release(ks);
}
