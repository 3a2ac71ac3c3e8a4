// Each key is an edge on the d positions that the emitted function computes
// for it.  Peeling takes away, again and again, an edge with a vertex that
// no other edge left has; when every edge goes, g is set in the reverse
// order, each edge fixing its own free vertex so that the g values of its
// positions add up to its value modulo m.

#include "peel.h"

#include <cstring>
#include <utility>

#include "bigalloc.h"
#include "sizes.h"

namespace {

// A fixed sequence from the seed: the tables of a try.
struct rng {
    uint64_t s;
    uint64_t next() { return mix(s += 0x9e3779b97f4a7c15u); }
};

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
    uint32_t *queue;  // vertices of degree 1, each at most once; then
                      // the edges in the order peeled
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
// the prefetches, is always an edge's number or 0.  Each peeled edge takes
// the place of a vertex taken from the queue, so that the queue ends as the
// order of the peeling.  Returns whether every edge was peeled.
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
        h.queue[peeled++] = e;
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
            prefetch(h.edge + h.queue[i - ahead] * d);
        if (i >= ahead / 2) {
            const uint32_t *next = h.edge + h.queue[i - ahead / 2] * d;
            for (size_t k = 0; k < d; k++)
                prefetch(&f.g[next[k]]);
        }
        uint32_t e = h.queue[i];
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

int32_t trysize(const sizing &s, size_t count, int d, int32_t tries)
{
    double ratio = s.ratio;
    int64_t n = gsize(count, d, ratio);
    for (int32_t t = 1; t < tries && ratio * s.grow <= maxgrowth * s.ratio; t++) {
        int64_t more = gsize(count, d, ratio *= s.grow);
        if (more < 0)
            break;
        n = more;
    }
    return n > s.least ? static_cast<int32_t>(n) : s.least;
}

bool generate(const keyset *ks, function &f, const sizing &s, uint64_t seed, int32_t tries)
{
    size_t count = keycount(ks);
    hypergraph h = {count, 0, f.d, nullptr, nullptr, nullptr};
    h.edge = static_cast<uint32_t *>(bigalloc(count * static_cast<size_t>(f.d) * sizeof(uint32_t)));
    rng r{seed};
    bool done = false;
    for (f.tries = 1; !done && f.tries <= tries; f.tries++) {
        setn(f, trysize(s, count, f.d, f.tries));
        if (h.n != static_cast<size_t>(f.n)) {
            release(h.queue);
            release(h.vert);
            h.n = static_cast<size_t>(f.n);
            h.vert = static_cast<vertex *>(bigalloc(h.n * sizeof(vertex)));
            h.queue = static_cast<uint32_t *>(bigalloc(h.n * sizeof(uint32_t)));
        }
        filltables(f, r);
        addedges(h, f, ks);
        done = peel(h);
    }
    f.tries--;
    release(h.vert);
    if (done) {
        f.g = static_cast<int32_t *>(bigalloc(h.n * sizeof(int32_t)));
        std::memset(f.g, 0, h.n * sizeof(int32_t));
        assign(h, f);
    }
    release(h.queue);
    release(h.edge);
    return done;
}
