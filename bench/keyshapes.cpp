#include "keyshapes.h"
#include "measure.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char *const tlds[] = {".com", ".org", ".net", ".de", ".io", ".co.uk", ".fr", ".info"};
const char *const schemes[] = {"https://", "http://", "https://www."};

void letters(std::string &s, rng &r, uint32_t least, uint32_t most)
{
    for (uint32_t len = least + r.below(most - least + 1); len > 0; len--)
        s += static_cast<char>('a' + r.below(26));
}

// A key of the shape.  A URL: a scheme, a host, two to four path words and
// a number; a word: 4 to 14 lower-case letters.
void makekey(std::string &s, rng &r, keyshape shape)
{
    s.clear();
    if (shape == WORDS) {
        letters(s, r, 4, 14);
        return;
    }
    s += schemes[r.below(3)];
    letters(s, r, 4, 12);
    s += tlds[r.below(8)];
    for (uint32_t k = 2 + r.below(3); k > 0; k--) {
        s += '/';
        letters(s, r, 3, 8);
    }
    s += '/';
    s += std::to_string(r.below(10000000));
}

uint64_t hashof(const std::string &s)
{
    uint64_t h = 0xcbf29ce484222325u;
    for (unsigned char c : s)
        h = (h ^ c) * 0x100000001b3u;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9u;
    return (h ^ (h >> 32)) | 1;  // 0 marks an empty slot
}

}  // namespace

void genkeys(const std::string &path, size_t count, keyshape shape, uint64_t seed)
{
    if (exists(path))
        return;
    // The keys seen, by a 64-bit hash in an open table of twice the count:
    // a key whose hash was seen is dropped, so the list stays distinct in
    // bounded memory (a key dropped for another's hash changes nothing but
    // which keys are drawn).
    size_t slots = 1;
    while (slots < 2 * count)
        slots <<= 1;
    std::vector<uint64_t> seen(slots, 0);
    rng r{seed};
    std::string part = path + ".part", s, out;
    std::ofstream file(part, std::ios::binary);
    for (size_t made = 0; made < count;) {
        makekey(s, r, shape);
        uint64_t h = hashof(s);
        size_t at = static_cast<size_t>(h) & (slots - 1);
        while (seen[at] != 0 && seen[at] != h)
            at = (at + 1) & (slots - 1);
        if (seen[at] == h)
            continue;
        seen[at] = h;
        out += s;
        out += '\n';
        made++;
        if (out.size() > (1u << 24)) {
            file << out;
            out.clear();
        }
    }
    file << out;
    file.close();
    if (!file || std::rename(part.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "evalbench: %s: cannot write the keys\n", path.c_str());
        std::remove(part.c_str());
        std::exit(2);
    }
}

std::vector<size_t> sizes(const char *program)
{
    const char *e = std::getenv("HEBENCH_KEYS");
    std::string s = e && *e ? e : "10000000";
    std::vector<size_t> v;
    for (size_t i = 0; i < s.size();) {
        size_t j = s.find(',', i);
        if (j == std::string::npos)
            j = s.size();
        long long k = std::atoll(s.substr(i, j - i).c_str());
        if (k < 1024 || k > 200000000) {
            std::fprintf(stderr, "%s: HEBENCH_KEYS: %s is not a count of 1024 to 200000000\n", program,
                         s.substr(i, j - i).c_str());
            std::exit(2);
        }
        v.push_back(static_cast<size_t>(k));
        i = j + 1;
    }
    return v;
}

std::string name(size_t keys)
{
    return keys % 1000000 == 0 ? std::to_string(keys / 1000000) + "M" : std::to_string(keys);
}
