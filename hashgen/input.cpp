// A member reads its share of the file, then takes the lines that start in
// its share of the bytes: it counts
// them and notes its first fault, then, once the counts are summed, sets
// the addresses of its keys and ends each with a NUL.  The faults are
// those of a reader that goes line by line: the first line that is 4096
// bytes or more, or holds a NUL, in that order, ends the list.

#include "input.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "bigalloc.h"
#include "team.h"

namespace {

// What a member finds in its lines.
struct part {
    unsigned char *from, *to;  // its lines start here and before to
    size_t lines = 0;
    size_t fault = 0;  // the 1-based line in the part of the first fault, 0 for none
    const char *why = nullptr;
    size_t crkeys = 0, crline = 0;  // keys ending in a carriage return, and the first
    int32_t longest = 0;
};

// The start of the line that holds byte at, from base on.
unsigned char *linestart(unsigned char *base, unsigned char *at)
{
    while (at > base && at[-1] != '\n')
        at--;
    return at;
}

void scan(part &p, const unsigned char *end)
{
    for (const unsigned char *line = p.from; line < p.to;) {
        auto *nl = static_cast<const unsigned char *>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
        size_t len = static_cast<size_t>((nl ? nl : end) - line);
        p.lines++;
        if (len >= linemax)
            p.why = "the line is shorter than 4096 bytes";
        else if (std::memchr(line, '\0', len))
            p.why = "the line holds no NUL byte";
        if (p.why) {
            p.fault = p.lines;
            return;
        }
        if (len > 0 && line[len - 1] == '\r' && p.crkeys++ == 0)
            p.crline = p.lines;
        p.longest = std::max(p.longest, static_cast<int32_t>(len));
        line += len + 1;
    }
}

// The keys' addresses from at, each newline made a NUL.
void place(const part &p, unsigned char **at, const unsigned char *end)
{
    for (unsigned char *line = p.from; line < p.to;) {
        auto *nl = static_cast<unsigned char *>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
        *at++ = line;
        if (!nl)
            return;
        *nl = 0;
        line = nl + 1;
    }
}

[[noreturn]] void badline(const char *why, size_t line)
{
    fatal("savekey", "keys", why, ("at line " + std::to_string(line)).c_str());
}

}  // namespace

bool filekeys(int fd, keyset *ks, keyload &mode, inputbuf &b, int jobs)
{
    struct stat st;
    off_t start = lseek(fd, 0, SEEK_CUR);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || start < 0 || start > st.st_size)
        return false;
    auto size = static_cast<size_t>(st.st_size - start);
    if (size == 0)
        return true;
    // One byte more: the NUL of a last line without its newline.
    auto *base = b.at = static_cast<unsigned char *>(xmalloc(size + 1));
    base[size] = 0;
    const unsigned char *end = base + size;
    std::vector<char> failed(static_cast<size_t>(std::max(jobs, 1)));
    runteam(jobs, [&](const team &t, int i) {
        share s = shareof(t, i, 0, size);
        for (size_t at = s.lo; at < s.hi;) {
            ssize_t got = pread(fd, base + at, s.hi - at, start + static_cast<off_t>(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                failed[static_cast<size_t>(i)] = 1;
                return;
            }
            at += static_cast<size_t>(got);
        }
    });
    if (std::find(failed.begin(), failed.end(), 1) != failed.end()) {
        letgo(b);
        return false;
    }

    std::vector<part> parts(static_cast<size_t>(std::max(jobs, 1)));
    std::vector<size_t> from(parts.size() + 1);
    runteam(jobs, [&](const team &t, int i) {
        share s = shareof(t, i, 0, size);
        part &p = parts[static_cast<size_t>(i)];
        p.from = linestart(base, base + s.lo);
        p.to = s.hi == size ? base + size : linestart(base, base + s.hi);
        scan(p, end);
    });
    // The first fault, in line order; the keys before it are no list.  A
    // line number past the int range is one too, met before the line's.
    size_t line = 0;
    for (const part &p : parts) {
        if (line + (p.fault ? p.fault : p.lines) > static_cast<size_t>(INT_MAX))
            badline("the line number fits an int", size_t{INT_MAX} + 1);
        if (p.fault)
            badline(p.why, line + p.fault);
        if (p.crkeys > 0 && mode.crkeys == 0)
            mode.crline = line + p.crline;
        mode.crkeys += p.crkeys;
        ks->longest = std::max(ks->longest, p.longest);
        line += p.lines;
    }
    size_t count = line;
    mode.unended = end[-1] != '\n';
    ks->first = static_cast<unsigned char **>(bigalloc(count * sizeof(unsigned char *)));
    ks->last = ks->limit = ks->first + count;
    for (size_t k = 0; k < parts.size(); k++)
        from[k + 1] = from[k] + parts[k].lines;
    // The parts by member, however many members this team has.
    runteam(jobs, [&](const team &t, int i) {
        for (auto k = static_cast<size_t>(i); k < parts.size(); k += static_cast<size_t>(t.size))
            place(parts[k], ks->first + from[k], end);
    });
    // Where a reader of the whole file leaves it.
    lseek(fd, st.st_size, SEEK_SET);
    return true;
}

void letgo(inputbuf &b)
{
    release(b.at);
    b.at = nullptr;
}
