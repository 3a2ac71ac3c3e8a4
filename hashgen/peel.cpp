// Each key is an edge on the d positions that the emitted function computes
// for it.  Peeling takes away, again and again, an edge with a vertex that
// no other edge left has; when every edge goes, g is set in the reverse
// order, each edge fixing its own free vertex so that the g values of its
// positions add up to its value modulo m.
//
// The peeling goes in rounds, so that a team of threads can share it and
// still find the same function: a round takes every edge that has a vertex
// of degree 1 as the round starts, each by the first such vertex in its
// order, so that which edges a round takes and the vertex each frees do not
// depend on who takes them.  No two edges of a round free the same vertex
// or read one that another frees, so the g values of a round are set in
// any order once those of the later rounds are.

#include "peel.h"

#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

#include "bigalloc.h"
#include "sizes.h"
#include "team.h"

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

// A vertex: the number of edges left at it in the low half, and the sum of
// their numbers in the high half, in one word so that a visit costs one
// cache miss and one change takes or gives back an edge whole.  A vertex
// of degree 1 names its one edge by the sum.
using vertex = uint64_t;

uint32_t degree(vertex v)
{
    return static_cast<uint32_t>(v);
}

uint32_t edgeat(vertex v)
{
    return static_cast<uint32_t>(v >> 32);
}

vertex oneedge(uint32_t e)
{
    return static_cast<uint64_t>(e) << 32 | 1;
}

// Adds delta to v and returns the value before: atomically when other
// members may change v too.  The low half never carries into the high.
vertex change(vertex &v, vertex delta, const team &t)
{
    if (t.size == 1) {
        vertex was = v;
        v += delta;
        return was;
    }
    return std::atomic_ref<vertex>(v).fetch_add(delta, std::memory_order_relaxed);
}

// A vertex's place in the queue once its round has chosen: the edge it
// takes, with its own place among the edge's vertices in the top bits
// until the edge has moved it to the front; or none.
constexpr int placeshift = 30;
constexpr uint32_t edgebits = (uint32_t{1} << placeshift) - 1;
constexpr uint32_t none = UINT32_MAX;

struct hypergraph {
    size_t count = 0, n = 0;
    int d = 0;
    uint32_t *edge = nullptr;   // d vertices an edge; the free one first once peeled
    vertex *vert = nullptr;
    uint32_t *queue = nullptr;  // the vertices that reach degree 1, round by
                                // round; then the edges they take
    std::atomic<size_t> queued = 0, peeled = 0;
    std::vector<size_t> rounds;  // where each round ends in the queue
    bool full = false;           // rounds could not grow
    ~hypergraph()
    {
        release(edge);
        release(vert);
        release(queue);
    }
};

// Prefetches run this many items ahead: the visits of vertices and edges
// are random, and independent enough to overlap.
constexpr size_t ahead = 16;

// Always inlined, as is each helper made only of prefetches: g++ takes a
// function that only prefetches for one without effect, and drops its calls.
[[gnu::always_inline]] inline void prefetch(const void *p)
{
    __builtin_prefetch(p, 1);
}

uint32_t *edgeof(const hypergraph &h, uint32_t e)
{
    return h.edge + static_cast<size_t>(e) * static_cast<size_t>(h.d);
}

// Vertices a member adds to the queue, a block at a time, so that members
// seldom touch its shared end.
struct appender {
    uint32_t *list;
    std::atomic<size_t> &end;
    size_t len = 0;
    uint32_t held[64] = {};

    void flush()
    {
        size_t at = end.fetch_add(len, std::memory_order_relaxed);
        std::memcpy(list + at, held, len * sizeof(uint32_t));
        len = 0;
    }
    void add(uint32_t x)
    {
        held[len++] = x;
        if (len == std::size(held))
            flush();
    }
};

// The positions, then the counts: a member's edges are its share of the
// keys, and the counts of a vertex that several members reach add up
// atomically.
void addedges(hypergraph &h, const function &f, const keyset *ks, const team &t, int i)
{
    auto d = static_cast<size_t>(h.d);
    share verts = shareof(t, i, 0, h.n);
    std::memset(h.vert + verts.lo, 0, (verts.hi - verts.lo) * sizeof(vertex));
    auto [lo, hi] = shareof(t, i, 0, h.count);
    for (size_t e = lo; e < hi; e++) {
        uint32_t pos[3];
        positions(f, ks->first[e], pos);
        for (size_t k = 0; k < d; k++)
            h.edge[e * d + k] = pos[k];
    }
    together(t);
    for (size_t e = lo; e < hi; e++) {
        const uint32_t *ev = h.edge + e * d;
        if (e + ahead < hi)
            for (size_t k = 0; k < d; k++)
                prefetch(&h.vert[ev[ahead * d + k]]);
        for (size_t k = 0; k < d; k++)
            change(h.vert[ev[k]], oneedge(static_cast<uint32_t>(e)), t);
    }
    together(t);
    appender q{h.queue, h.queued};
    for (size_t v = verts.lo; v < verts.hi; v++)
        if (degree(h.vert[v]) == 1)
            q.add(static_cast<uint32_t>(v));
    q.flush();
}

// A round's choice: the vertices of degree 1 queued for it each take their
// edge when they are its first vertex of degree 1, in the vertex's place in
// the queue, which only its member reads.  The degrees are not changed, so
// every member reads them as the round starts.
void choose(hypergraph &h, size_t first, size_t last, const team &t, int i)
{
    auto [lo, hi] = shareof(t, i, first, last);
    size_t taken = 0;
    for (size_t j = lo; j < hi; j++) {
        if (j + ahead < hi)
            prefetch(&h.vert[h.queue[j + ahead]]);
        if (j + ahead / 2 < hi)
            prefetch(edgeof(h, edgeat(h.vert[h.queue[j + ahead / 2]])));
        uint32_t u = h.queue[j];
        h.queue[j] = none;
        if (degree(h.vert[u]) != 1)
            continue;
        uint32_t e = edgeat(h.vert[u]);
        const uint32_t *ev = edgeof(h, e);
        size_t k = 0;
        while (ev[k] != u && degree(h.vert[ev[k]]) != 1)
            k++;
        if (ev[k] == u) {
            h.queue[j] = e | static_cast<uint32_t>(k) << placeshift;
            taken++;
        }
    }
    h.peeled.fetch_add(taken, std::memory_order_relaxed);
}

// The edge in a queue place ahead, if any, for a prefetch.
const uint32_t *takenahead(const hypergraph &h, size_t j, size_t hi)
{
    return j < hi && h.queue[j] != none ? edgeof(h, h.queue[j] & edgebits) : nullptr;
}

// Two stages ahead of queue place j: the edge taken there, and nearer the
// entries of at for its vertices from the k'th.
template <typename T>
[[gnu::always_inline]] inline void prefetchtaken(const hypergraph &h, size_t j, size_t hi, const T *at, size_t k)
{
    if (const uint32_t *later = takenahead(h, j + ahead, hi))
        prefetch(later);
    if (const uint32_t *later = takenahead(h, j + ahead / 2, hi))
        for (; k < static_cast<size_t>(h.d); k++)
            prefetch(&at[later[k]]);
}

// A round's removal: each edge taken moves its free vertex to the front and
// leaves its other vertices, which join the next round when they reach
// degree 1.  The free vertex is left as it is: no edge left has it.
void remove(hypergraph &h, size_t first, size_t last, const team &t, int i)
{
    auto d = static_cast<size_t>(h.d);
    auto [lo, hi] = shareof(t, i, first, last);
    appender next{h.queue, h.queued};
    for (size_t j = lo; j < hi; j++) {
        prefetchtaken(h, j, hi, h.vert, 0);
        if (h.queue[j] == none)
            continue;
        uint32_t e = h.queue[j] & edgebits;
        uint32_t *ev = edgeof(h, e);
        std::swap(ev[0], ev[h.queue[j] >> placeshift]);
        h.queue[j] = e;
        for (size_t k = 1; k < d; k++)
            if (degree(change(h.vert[ev[k]], -oneedge(e), t)) == 2)
                next.add(ev[k]);
    }
    next.flush();
}

// The rounds, until one takes no edge.  Member 0 keeps where they end.
void peel(hypergraph &h, const team &t, int i)
{
    size_t queuefrom = 0;
    for (;;) {
        size_t queueto = h.queued.load(std::memory_order_relaxed);
        if (queueto == queuefrom || h.full)
            return;
        choose(h, queuefrom, queueto, t, i);
        together(t);
        if (i == 0) {
            try {
                h.rounds.push_back(queueto);
            } catch (const std::exception &) {
                h.full = true;
            }
        }
        remove(h, queuefrom, queueto, t, i);
        together(t);
        queuefrom = queueto;
    }
}

// The rounds in reverse, each edge fixing its free vertex.
void assign(const hypergraph &h, function &f, const team &t, int i)
{
    auto d = static_cast<size_t>(h.d);
    auto m = static_cast<int64_t>(f.m);
    share verts = shareof(t, i, 0, h.n);
    std::memset(f.g + verts.lo, 0, (verts.hi - verts.lo) * sizeof(int32_t));
    together(t);
    for (size_t r = h.rounds.size(); r-- > 0;) {
        auto [lo, hi] = shareof(t, i, r > 0 ? h.rounds[r - 1] : 0, h.rounds[r]);
        for (size_t j = lo; j < hi; j++) {
            prefetchtaken(h, j, hi, f.g, 1);
            if (h.queue[j] == none)
                continue;
            uint32_t e = h.queue[j];
            const uint32_t *ev = edgeof(h, e);
            // e below m less at most two values below m: no division needed.
            int64_t v = static_cast<int64_t>(e);
            for (size_t k = 1; k < d; k++)
                v -= f.g[ev[k]];
            while (v < 0)
                v += m;
            f.g[ev[0]] = static_cast<int32_t>(v);
        }
        together(t);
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

bool generate(const keyset *ks, function &f, const sizing &s, uint64_t seed, int32_t tries, int jobs)
{
    size_t count = keycount(ks);
    hypergraph h;
    h.count = count;
    h.d = f.d;
    h.edge = static_cast<uint32_t *>(bigalloc(count * static_cast<size_t>(f.d) * sizeof(uint32_t)));
    rng r{seed};
    bool done = false;
    for (f.tries = 1; !done && f.tries <= tries; f.tries++) {
        setn(f, trysize(s, count, f.d, f.tries));
        if (h.n != static_cast<size_t>(f.n)) {
            release(h.queue);
            release(h.vert);
            h.queue = nullptr;
            h.vert = nullptr;
            h.n = static_cast<size_t>(f.n);
            h.vert = static_cast<vertex *>(bigalloc(h.n * sizeof(vertex)));
            h.queue = static_cast<uint32_t *>(bigalloc(h.n * sizeof(uint32_t)));
        }
        filltables(f, r);
        h.queued = 0;
        h.peeled = 0;
        h.rounds.clear();
        runteam(jobs, [&](const team &t, int i) {
            addedges(h, f, ks, t, i);
            together(t);
            peel(h, t, i);
        });
        if (h.full)
            fatal("generate", "peel", "the list of rounds could grow");
        done = h.peeled == count;
    }
    f.tries--;
    release(h.vert);
    h.vert = nullptr;
    if (done) {
        f.g = static_cast<int32_t *>(bigalloc(h.n * sizeof(int32_t)));
        runteam(jobs, [&](const team &t, int i) { assign(h, f, t, i); });
    }
    return done;
}
