// The peers' builds for scalebench, one a process so that its peak memory
// is the build's, on the keys of standard input, one a line: BBHash with
// gamma 2 and its other defaults, PTHash with its authors' recommended
// setting (as peer.cpp), their headers (../shared/peers) compiled here.
//
//   peerbuild bbhash|pthash THREADS DIR [check] < keys
//
// DIR takes the peer's files of the levels while it builds.  With check,
// every key's value is looked up after the build: each below the count,
// no two alike.  Exits 0 when built (and checked), 2 on a wrong argument,
// 3 when the keys cannot be read, the peer is absent or the check fails.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#ifdef HAVE_BBHASH
#include "BooPHF.h"
#endif
#ifdef HAVE_PTHASH
#include "pthash.hpp"
#include "pthashsetting.h"
#endif

namespace {

// Standard input's bytes, and each line's, their sizes reserved, so that no
// copy doubles the peak.
bool readkeys(std::string &bytes, std::vector<std::string_view> &keys)
{
    struct stat st;
    if (fstat(0, &st) == 0 && S_ISREG(st.st_mode))
        bytes.reserve(static_cast<size_t>(st.st_size));
    std::vector<char> buf(size_t{1} << 22);
    for (ssize_t got; (got = read(0, buf.data(), buf.size())) != 0;) {
        if (got < 0)
            return false;
        bytes.append(buf.data(), static_cast<size_t>(got));
    }
    keys.reserve(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')));
    for (size_t i = 0, e; (e = bytes.find('\n', i)) != std::string::npos; i = e + 1)
        keys.emplace_back(bytes.data() + i, e - i);
    return true;
}

// Every value below the count, no two alike.
template <typename F> bool distinct(const std::vector<std::string_view> &keys, F value)
{
    std::vector<bool> seen(keys.size());
    for (std::string_view k : keys) {
        uint64_t v = value(k);
        if (v >= keys.size() || seen[v])
            return false;
        seen[v] = true;
    }
    return true;
}

#ifdef HAVE_BBHASH
// A seeded 64-bit hash of a key's bytes, 8 at a time, for the peer's two
// seeds.
struct viewhash {
    static uint64_t mix(uint64_t z)
    {
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    uint64_t operator()(std::string_view k, uint64_t seed = 0xAAAAAAAA55555555ULL) const
    {
        uint64_t h = seed ^ (k.size() * 0x9e3779b97f4a7c15u);
        size_t i = 0;
        for (uint64_t w; i + 8 <= k.size(); i += 8) {
            std::memcpy(&w, k.data() + i, 8);
            h = (h ^ mix(w)) * 0x9fb21c651e98df25u;
        }
        uint64_t w = 0;
        std::memcpy(&w, k.data() + i, k.size() - i);
        return mix(h ^ w);
    }
};

bool bbhash(const std::vector<std::string_view> &keys, int threads, bool check)
{
    boomphf::mphf<std::string_view, viewhash> f(keys.size(), keys, threads, 2.0, true, false);
    return !check || distinct(keys, [&f](std::string_view k) { return f.lookup(k); });
}
#endif

#ifdef HAVE_PTHASH
// The peer's own 128-bit hash of a key's bytes, without a copy.
struct viewhash128 {
    typedef pthash::hash128 hash_type;
    static inline pthash::hash128 hash(std::string_view v, uint64_t seed)
    {
        return XXH128(v.data(), v.size(), seed);
    }
};

bool pthash(const std::vector<std::string_view> &keys, int threads, bool check)
{
    pthash::dense_partitioned_phf<viewhash128, pthash::opt_bucketer, pthash::C_int, true> f;
    f.build_in_internal_memory(keys.begin(), keys.size(), pthashsetting(threads));
    return !check || distinct(keys, [&f](std::string_view k) { return f(k); });
}
#endif

struct peerrow {
    const char *name;
    bool (*build)(const std::vector<std::string_view> &keys, int threads, bool check);
};

const peerrow peers[] = {
#ifdef HAVE_BBHASH
    {"bbhash", bbhash},
#endif
#ifdef HAVE_PTHASH
    {"pthash", pthash},
#endif
    {nullptr, nullptr},
};

}  // namespace

int main(int argc, char **argv)
{
    int threads = argc >= 4 ? std::atoi(argv[2]) : 0;
    bool check = argc == 5 && std::strcmp(argv[4], "check") == 0;
    if (threads < 1 || threads > 256 || (argc != 4 && !check)) {
        std::fprintf(stderr, "usage: peerbuild bbhash|pthash THREADS DIR [check] < keys\n");
        return 2;
    }
    const peerrow *p = peers;
    while (p->name && std::strcmp(p->name, argv[1]) != 0)
        p++;
    if (!p->name) {
        std::fprintf(stderr, "peerbuild: %s: not built in\n", argv[1]);
        return 3;
    }
    std::string bytes;
    std::vector<std::string_view> keys;
    if (!readkeys(bytes, keys) || keys.empty()) {
        std::fprintf(stderr, "peerbuild: cannot read the keys from standard input\n");
        return 3;
    }
    if (chdir(argv[3]) != 0) {
        std::fprintf(stderr, "peerbuild: %s: cannot enter the directory\n", argv[3]);
        return 3;
    }
    if (!p->build(keys, threads, check)) {
        std::fprintf(stderr, "peerbuild: %s: two keys share a value, or one lies past the count\n", p->name);
        return 3;
    }
    return 0;
}
