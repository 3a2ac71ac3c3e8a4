// A function split by a hash of the key into parts, each built on its own
// from its keys in their order, against one function of all the keys (three
// tables for both): the
// build, and a lookup in random order, one key a call.  A part's value is
// the key's place among its part's keys; the whole list's index takes one
// more read, of a table of each part's lines.
//
//   partbench KEYS PARTS [JOBS]
//
// The keys are read into memory, one a line; the figures are the median of
// 5 rounds of 10,000,000 lookups each (or one a key for fewer), the ways
// taken in turn.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hasheval.h"
#include "measure.h"

namespace {

// The part of a key: FNV-1a over its bytes, mixed, its top bits scaled.
uint32_t partof(const char *key, size_t len, uint32_t parts)
{
    uint64_t h = 0xcbf29ce484222325u;
    for (size_t i = 0; i < len; i++)
        h = (h ^ static_cast<unsigned char>(key[i])) * 0x100000001b3u;
    return static_cast<uint32_t>((static_cast<unsigned __int128>(rng{h}.next()) * parts) >> 64);
}

struct keys {
    std::string text;
    std::vector<const void *> at;
    std::vector<size_t> len;
};

keys readkeys(const char *path)
{
    keys k;
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        std::perror(path);
        std::exit(1);
    }
    char buf[1 << 16];
    for (size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;)
        k.text.append(buf, got);
    std::fclose(f);
    for (size_t at = 0; at < k.text.size();) {
        size_t nl = k.text.find('\n', at);
        if (nl == std::string::npos)
            nl = k.text.size();
        k.at.push_back(k.text.data() + at);
        k.len.push_back(nl - at);
        at = nl + 1;
    }
    return k;
}

hefunc *build(const std::vector<const void *> &at, const std::vector<size_t> &len, int jobs)
{
    hebuildopts o;
    hebuildinit(&o);
    o.jobs = jobs;
    o.d = 3;  // as for a whole of more than 100,000 keys, however small a part
    hefunc *f;
    heerror err;
    if (hebuild(&f, nullptr, at.data(), len.data(), at.size(), &o, &err) != HE_OK) {
        std::fprintf(stderr, "partbench: %s\n", err.msg);
        std::exit(1);
    }
    return f;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: partbench KEYS PARTS [JOBS]\n");
        return 2;
    }
    keys k = readkeys(argv[1]);
    auto parts = static_cast<uint32_t>(std::atoi(argv[2]));
    int jobs = argc > 3 ? std::atoi(argv[3]) : 0;
    size_t count = k.at.size();

    double t = now();
    hefunc *whole = build(k.at, k.len, jobs);
    double wholebuild = now() - t;

    // The parts, each its keys in the list's order, and its lines.
    std::vector<std::vector<const void *>> at(parts);
    std::vector<std::vector<size_t>> len(parts);
    std::vector<std::vector<uint32_t>> line(parts);
    t = now();
    for (size_t i = 0; i < count; i++) {
        uint32_t p = partof(static_cast<const char *>(k.at[i]), k.len[i], parts);
        at[p].push_back(k.at[i]);
        len[p].push_back(k.len[i]);
        line[p].push_back(static_cast<uint32_t>(i));
    }
    double split = now() - t;
    std::vector<hefunc *> part(parts);
    t = now();
    for (uint32_t p = 0; p < parts; p++) {
        part[p] = build(at[p], len[p], jobs);
        std::vector<const void *>().swap(at[p]);
        std::vector<size_t>().swap(len[p]);
    }
    double partbuild = now() - t;

    // Keys in random order, from a fixed seed.
    size_t lookups = std::min<size_t>(count, 10000000);
    std::vector<uint32_t> order(lookups);
    rng r{1};
    for (uint32_t &o : order)
        o = r.below(static_cast<uint32_t>(count));
    enum { WHOLE, PART, LINE, WAYS };
    const char *names[] = {"one function", "the part's function", "the part's function, then its line"};
    std::vector<double> ns[WAYS];
    for (int round = 0; round < 5; round++)
        for (int way = 0; way < WAYS; way++) {
            uint64_t sum = 0;
            t = now();
            for (uint32_t i : order) {
                auto *key = static_cast<const char *>(k.at[i]);
                if (way == WHOLE) {
                    sum += static_cast<uint32_t>(heeval(whole, key, k.len[i]));
                } else {
                    uint32_t p = partof(key, k.len[i], parts);
                    int v = heeval(part[p], key, k.len[i]);
                    sum += way == PART ? static_cast<uint32_t>(v) : line[p][static_cast<size_t>(v)];
                }
            }
            ns[way].push_back((now() - t) * 1e9 / static_cast<double>(lookups));
            // Every key's index comes back, through the whole and the lines.
            if (way != PART && sum != [&] {
                    uint64_t want = 0;
                    for (uint32_t i : order)
                        want += i;
                    return want;
                }()) {
                std::fprintf(stderr, "partbench: %s gives other values\n", names[way]);
                return 1;
            }
        }
    size_t partbytes = 0;
    for (hefunc *f : part)
        partbytes += hememory(f);
    std::printf("%zu keys, %u parts: one function built in %.2f s, the parts split in %.2f s and built in %.2f s\n",
                count, parts, wholebuild, split, partbuild);
    std::printf("memory: one function %.2f bytes a key; the parts %.2f, and their lines 4\n",
                static_cast<double>(hememory(whole)) / static_cast<double>(count),
                static_cast<double>(partbytes) / static_cast<double>(count));
    for (int way = 0; way < WAYS; way++)
        std::printf("lookup, %s: %.1f ns a key\n", names[way], median(ns[way]));
    for (hefunc *f : part)
        hefree(f);
    hefree(whole);
    return 0;
}
