// The tables and g: random character tables until the keys' positions form
// a peelable hypergraph (a forest when d is 2), then g along the peeling.
//
// Each key is an edge on the d positions that the emitted function computes
// for it.  Peeling takes away, again and again, an edge with a vertex that
// no other edge left has; when every edge goes, g is set in the reverse
// order, each edge fixing its own free vertex so that the g values of its
// positions add up to its value modulo m.

#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "hashgen.h"
#include "misc.h"

void *bigalloc(size_t bytes)
{
    constexpr size_t huge = size_t{2} << 20;
    if (bytes < 2 * huge)
        return xmalloc(bytes);
    void *p = nullptr;
    if (posix_memalign(&p, huge, bytes) != 0)
        return xmalloc(bytes);
    madvise(p, bytes, MADV_HUGEPAGE);
    return p;
}

namespace {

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

constexpr size_t rowcells = 256 * 4;

// Values below n in the columns that keys use; the others stay 0.
void filltables(function &f, rng &r)
{
    auto n = static_cast<uint64_t>(f.n);
    for (int32_t row = 0; row < f.maxlen; row++)
        for (int32_t b = f.range.minchar; b <= f.range.maxchar; b++) {
            uint32_t *cell = f.cells + static_cast<size_t>(row) * rowcells + static_cast<size_t>(b) * 4;
            for (int k = 0; k < f.d; k++)
                cell[k] = static_cast<uint32_t>(((r.next() >> 32) * n) >> 32);
        }
}

// x mod n for any 32-bit x, by a multiplication (exact: Lemire, Kaser and
// Kurz's fastmod with a 64-bit magic number).
uint32_t modn(uint32_t x, uint64_t magic, uint32_t n)
{
    uint64_t low = magic * x;
    return static_cast<uint32_t>((static_cast<unsigned __int128>(low) * n) >> 64);
}

}  // namespace

// Row i of the tables serves the byte at position i modulo maxlen, which is
// where the emitted function's index stands, wrapping or not; the sums wrap
// as its unsigned sums do.
void positions(const function &f, const unsigned char *key, uint32_t pos[3])
{
    const uint32_t *first = f.cells, *end = f.cells + static_cast<size_t>(f.maxlen) * rowcells;
    const uint32_t *row = first;
    uint32_t s0 = 0, s1 = 0, s2 = 0;
    for (const unsigned char *p = key; *p; p++) {
        const uint32_t *cell = row + static_cast<size_t>(*p) * 4;
        s0 += cell[0];
        s1 += cell[1];
        s2 += cell[2];
        row += rowcells;
        if (row == end)
            row = first;
    }
    auto n = static_cast<uint32_t>(f.n);
    uint32_t f0 = modn(s0, f.magic, n), f1 = modn(s1, f.magic, n), f2 = modn(s2, f.magic, n);
    // The loop block of the emitted function, step by step.
    if (f1 == f0 && ++f1 >= n)
        f1 = 0;
    if (f.d == 3) {
        if (f2 == f0 && ++f2 >= n)
            f2 = 0;
        if (f1 == f2) {
            if (++f2 >= n)
                f2 = 0;
            if (f2 == f0 && ++f2 >= n)
                f2 = 0;
        }
    }
    pos[0] = f0;
    pos[1] = f1;
    pos[2] = f2;
}

namespace {

// A vertex: the number of edges left at it, and the xor of their numbers,
// side by side so that a visit costs one cache miss.
struct vertex {
    uint32_t deg, xored;
};

struct hypergraph {
    size_t count, n;
    int d;
    uint32_t *edge;   // d vertices an edge; the free one first once peeled
    vertex *vert;
    uint32_t *order;  // the edges in the order peeled
    uint32_t *queue;  // vertices of degree 1, each at most once
};

// Prefetches run this many items ahead: the visits of vertices and edges
// are random, and independent enough to overlap.
constexpr size_t ahead = 16;

void prefetch(const void *p)
{
    __builtin_prefetch(p, 1);
}

// The positions first, in one sequential pass; then the counts, whose
// random visits overlap.
void addedges(hypergraph &h, const function &f, const keyset *ks)
{
    auto d = static_cast<size_t>(h.d);
    for (size_t e = 0; e < h.count; e++) {
        uint32_t pos[3];
        positions(f, ks->first[e], pos);
        for (size_t k = 0; k < d; k++)
            h.edge[e * d + k] = pos[k];
    }
    std::memset(h.vert, 0, h.n * sizeof(vertex));
    for (size_t e = 0; e < h.count; e++) {
        const uint32_t *ev = h.edge + e * d;
        if (e + ahead < h.count)
            for (size_t k = 0; k < d; k++)
                prefetch(&h.vert[ev[ahead * d + k]]);
        for (size_t k = 0; k < d; k++) {
            vertex &v = h.vert[ev[k]];
            v.deg++;
            v.xored ^= static_cast<uint32_t>(e);
        }
    }
}

// A vertex of degree 1 names its one edge by the xor.  The vertices of
// degree 1 wait in a queue, first those of the start and then those that
// reach it; taken in turn, their visits are independent and overlap.  A
// queued vertex keeps degree 1 or drops to 0, so its xor, read ahead for
// the prefetches, is always an edge's number or 0.  Returns whether every
// edge was peeled.
bool peel(hypergraph &h)
{
    auto d = static_cast<size_t>(h.d);
    size_t tail = 0, peeled = 0;
    for (size_t v = 0; v < h.n; v++)
        if (h.vert[v].deg == 1)
            h.queue[tail++] = static_cast<uint32_t>(v);
    for (size_t head = 0; head < tail; head++) {
        // Three stages ahead: the vertex, its edge, the edge's vertices.
        if (head + ahead < tail)
            prefetch(&h.vert[h.queue[head + ahead]]);
        if (head + ahead / 2 < tail)
            prefetch(h.edge + h.vert[h.queue[head + ahead / 2]].xored * d);
        if (head + ahead / 4 < tail) {
            const uint32_t *next = h.edge + h.vert[h.queue[head + ahead / 4]].xored * d;
            for (size_t k = 0; k < d; k++)
                prefetch(&h.vert[next[k]]);
        }
        uint32_t u = h.queue[head];
        if (h.vert[u].deg != 1)
            continue;
        uint32_t e = h.vert[u].xored;
        uint32_t *ev = h.edge + e * d;
        for (size_t k = 1; k < d; k++)
            if (ev[k] == u)
                std::swap(ev[0], ev[k]);
        h.order[peeled++] = e;
        for (size_t k = 0; k < d; k++) {
            vertex &w = h.vert[ev[k]];
            w.deg--;
            w.xored ^= e;
            if (w.deg == 1)
                h.queue[tail++] = ev[k];
        }
    }
    return peeled == h.count;
}

void assign(const hypergraph &h, function &f)
{
    auto d = static_cast<size_t>(h.d);
    auto m = static_cast<int64_t>(f.m);
    for (size_t i = h.count; i-- > 0;) {
        if (i >= ahead)
            prefetch(h.edge + h.order[i - ahead] * d);
        if (i >= ahead / 2) {
            const uint32_t *next = h.edge + h.order[i - ahead / 2] * d;
            for (size_t k = 0; k < d; k++)
                prefetch(&f.g[next[k]]);
        }
        uint32_t e = h.order[i];
        const uint32_t *ev = h.edge + e * d;
        // e below m less at most two values below m: no division needed.
        int64_t v = static_cast<int64_t>(e);
        for (size_t k = 1; k < d; k++)
            v -= f.g[ev[k]];
        while (v < 0)
            v += m;
        f.g[ev[0]] = static_cast<int32_t>(v);
    }
}

}  // namespace

bool generate(const keyset *ks, function &f, int32_t n, uint64_t seed, int32_t tries)
{
    size_t count = keycount(ks);
    f.n = n;
    f.magic = ~uint64_t{0} / static_cast<uint32_t>(n) + 1;
    f.m = count > 0 ? static_cast<int32_t>(count) : 1;
    f.cells = static_cast<uint32_t *>(xcalloc(static_cast<size_t>(f.maxlen) * rowcells, sizeof(uint32_t)));
    hypergraph h = {count, static_cast<size_t>(n), f.d, nullptr, nullptr, nullptr, nullptr};
    h.edge = static_cast<uint32_t *>(bigalloc(count * static_cast<size_t>(f.d) * sizeof(uint32_t)));
    h.vert = static_cast<vertex *>(bigalloc(h.n * sizeof(vertex)));
    h.order = static_cast<uint32_t *>(bigalloc(count * sizeof(uint32_t)));
    h.queue = static_cast<uint32_t *>(bigalloc(h.n * sizeof(uint32_t)));
    rng r{seed};
    bool done = false;
    for (f.tries = 1; !done && f.tries <= tries; f.tries++) {
        filltables(f, r);
        addedges(h, f, ks);
        done = peel(h);
    }
    f.tries--;
    release(h.queue);
    release(h.vert);
    if (done) {
        f.g = static_cast<int32_t *>(bigalloc(h.n * sizeof(int32_t)));
        std::memset(f.g, 0, h.n * sizeof(int32_t));
        assign(h, f);
    }
    release(h.order);
    release(h.edge);
    return done;
}

void freefunction(function &f)
{
    release(f.g);
    release(f.cells);
    f.g = nullptr;
    f.cells = nullptr;
}
