// examplegen: an example generator of descriptions for hashout, to show the
// tools at work.  Not part of the system.
//
//   examplegen -m maxlen [-r seed] [-b] < keys > description
//
// Writes a description of two tables whose function maps the i-th key of
// the list (counting from 1) to i - 1.  It chooses random character tables;
// each key gives an edge (f0 mod n, f1 mod n) of a graph on n vertices, n
// about 2.1 times the number of keys; when the graph has a cycle it chooses
// again, and otherwise walks each component from a vertex with g = 0,
// setting each new vertex so that g[f0] + g[f1] is the key's value modulo
// the number of keys.  f0 and f1 are computed as the emitted function does:
// rows cycling past maxlen, and f1 stepped off f0 (loop = 1).
//
// Keys are read as keyclash reads them; when keyclash would report a
// conflict for this maxlen, no tables can separate the two keys, and it
// refuses.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "keyclash.h"
#include "keys.h"

// The keys live until the process exits; a global of external linkage keeps
// them reachable to the end.
keyset *keylist;

namespace {

[[noreturn]] void usage()
{
    std::fputs("usage: examplegen -m maxlen [-r seed] [-b]\n", stderr);
    std::exit(2);
}

[[noreturn]] void refuse(const std::string &why)
{
    std::fprintf(stderr, "examplegen: %s\n", why.c_str());
    std::exit(1);
}

struct rng {
    uint64_t s;
    uint64_t next()
    {
        uint64_t z = s += 0x9e3779b97f4a7c15u;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
};

struct tables {
    int32_t n, maxlen;
    std::vector<int32_t> t0, t1;  // maxlen rows of 256
};

// The two positions of key as the emitted function computes them.
void positions(const tables &t, const unsigned char *key, uint32_t &f0, uint32_t &f1)
{
    f0 = f1 = 0;
    for (size_t p = 0; key[p]; p++) {
        size_t at = p % static_cast<size_t>(t.maxlen) * 256 + key[p];
        f0 += static_cast<uint32_t>(t.t0[at]);
        f1 += static_cast<uint32_t>(t.t1[at]);
    }
    uint32_t n = static_cast<uint32_t>(t.n);
    f0 %= n;
    f1 %= n;
    if (f1 == f0 && ++f1 >= n)
        f1 = 0;
}

uint32_t root(std::vector<uint32_t> &up, uint32_t v)
{
    while (up[v] != v)
        v = up[v] = up[up[v]];
    return v;
}

// g for the tables, or an empty vector when the graph has a cycle.
std::vector<int32_t> assign(const tables &t, const keyset *ks)
{
    size_t count = keycount(ks), n = static_cast<size_t>(t.n);
    std::vector<uint32_t> up(n), from(count), to(count);
    for (size_t v = 0; v < n; v++)
        up[v] = static_cast<uint32_t>(v);
    // adjacency: for each vertex its edges, as key indices
    std::vector<std::vector<uint32_t>> edges(n);
    for (size_t i = 0; i < count; i++) {
        positions(t, ks->first[i], from[i], to[i]);
        uint32_t a = root(up, from[i]), b = root(up, to[i]);
        if (a == b)
            return {};
        up[a] = b;
        edges[from[i]].push_back(static_cast<uint32_t>(i));
        edges[to[i]].push_back(static_cast<uint32_t>(i));
    }
    int64_t m = static_cast<int64_t>(count);
    std::vector<int32_t> g(n, -1);
    std::vector<uint32_t> stack;
    for (size_t start = 0; start < n; start++) {
        if (g[start] >= 0)
            continue;
        g[start] = 0;
        stack.push_back(static_cast<uint32_t>(start));
        while (!stack.empty()) {
            uint32_t u = stack.back();
            stack.pop_back();
            for (uint32_t i : edges[u]) {
                uint32_t v = from[i] == u ? to[i] : from[i];
                if (g[v] >= 0)
                    continue;
                g[v] = static_cast<int32_t>(((static_cast<int64_t>(i) - g[u]) % m + m) % m);
                stack.push_back(v);
            }
        }
    }
    return g;
}

struct writer {
    bool binary;
    std::string out;
    void put(int32_t v)
    {
        if (binary) {
            for (int i = 0; i < 4; i++)
                out += static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
        } else {
            out += std::to_string(v);
            out += '\n';
        }
    }
    void putdouble(double c)
    {
        if (binary) {
            uint64_t bits;
            std::memcpy(&bits, &c, 8);
            for (int i = 0; i < 8; i++)
                out += static_cast<char>(bits >> (8 * i));
        } else {
            char s[32];
            std::snprintf(s, sizeof s, "%.17g\n", c);
            out += s;
        }
    }
};

}  // namespace

int main(int argc, char **argv)
{
    long maxlen = 0;
    uint64_t seed = 1;
    bool binary = false;
    int c;
    while ((c = getopt(argc, argv, "+m:r:b")) != -1) {
        char *end;
        switch (c) {
        case 'm':
            maxlen = std::strtol(optarg, &end, 10);
            if (*end || maxlen < 1 || maxlen > 4096)
                refuse("maxlen must be a number from 1 to 4096");
            break;
        case 'r':
            seed = std::strtoull(optarg, &end, 10);
            if (*end)
                refuse("the seed must be a number");
            break;
        case 'b':
            binary = true;
            break;
        default:
            usage();
        }
    }
    if (maxlen == 0 || optind < argc)
        usage();

    keylist = readkeys(stdin);
    size_t count = keycount(keylist);
    if (count == 0)
        refuse("no keys");
    if (count > 100000000)
        refuse("too many keys");
    clash cl = findclash(keylist, static_cast<int32_t>(maxlen));
    if (cl.found)
        refuse("lines " + std::to_string(cl.first) + " and " + std::to_string(cl.second) +
               " hold the same bytes in every group of " + std::to_string(maxlen) +
               ": no tables can tell them apart");

    int32_t minklen = INT32_MAX, maxklen = 0, minchar = 255, maxchar = 0;
    for (size_t i = 0; i < count; i++) {
        const unsigned char *k = keylist->first[i];
        int32_t len = static_cast<int32_t>(std::strlen(reinterpret_cast<const char *>(k)));
        minklen = std::min(minklen, len);
        maxklen = std::max(maxklen, len);
        for (int32_t p = 0; p < len; p++) {
            minchar = std::min<int32_t>(minchar, k[p]);
            maxchar = std::max<int32_t>(maxchar, k[p]);
        }
    }
    if (minchar > maxchar)
        minchar = maxchar = 'a';  // no key holds a byte

    tables t;
    t.n = static_cast<int32_t>(std::max<size_t>(2, (count * 21 + 9) / 10));
    t.maxlen = static_cast<int32_t>(maxlen);
    rng r{seed};
    std::vector<int32_t> g;
    int tries = 0;
    while (g.empty()) {
        if (++tries > 1000)
            refuse("no acyclic graph in 1000 tries");
        t.t0.resize(static_cast<size_t>(maxlen) * 256);
        t.t1.resize(static_cast<size_t>(maxlen) * 256);
        for (auto *tab : {&t.t0, &t.t1})
            for (auto &v : *tab)
                v = static_cast<int32_t>(r.next() % static_cast<uint64_t>(t.n));
        g = assign(t, keylist);
    }

    writer w{binary, binary ? "1\n" : "0\n"};
    w.put(2);
    w.put(t.n);
    w.put(static_cast<int32_t>(count));
    w.putdouble(static_cast<double>(t.n) / static_cast<double>(count));
    for (int32_t v : {t.maxlen, minklen, maxklen, minchar, maxchar, 1, tries, 1,
                      static_cast<int32_t>(seed & 0x7fffffff)})
        w.put(v);
    for (int32_t v : g)
        w.put(v);
    for (auto *tab : {&t.t0, &t.t1})
        for (int32_t v : *tab)
            w.put(v);
    std::fwrite(w.out.data(), 1, w.out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
