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

#include <algorithm>
#include <atomic>
#include <bit>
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

// A vertex: the number of edges left at it in the low bits, and the sum of
// their numbers above, in one word so that a visit costs one cache miss
// and one change takes or gives back an edge whole.  A vertex of degree 1
// names its one edge by the sum.  The word is 32 bits when the edges'
// numbers leave room for degrees up to 31, far above any a random graph
// reaches; a degree that outgrows its bits sends the try to 64 bits, with
// 32 for the degree.  The sum wraps within its bits, and is exact at
// degree 1.
constexpr int leastdegbits = 5;

// Adds delta to v and returns the value before: atomically when other
// members may change v too.
template <typename V> V change(V &v, V delta, const team &t)
{
    if (t.size == 1) {
        V was = v;
        v += delta;
        return was;
    }
    return std::atomic_ref<V>(v).fetch_add(delta, std::memory_order_relaxed);
}

// A vertex's place in the queue once its round has chosen: the edge it
// takes, with its own place among the edge's vertices in the top bits
// until the edge has moved it to the front; or none.
constexpr int placeshift = 30;
constexpr uint32_t edgebits = (uint32_t{1} << placeshift) - 1;
constexpr uint32_t none = UINT32_MAX;

// While the keys lie end to end, each NUL-ended, the address of every
// markstep'th key, its mark, finds any key in a short walk.
constexpr size_t markstep = 4096;

struct hypergraph {
    size_t count = 0, n = 0;
    int d = 0;
    int degbits = 32;           // of a vertex word
    uint64_t degmask = UINT32_MAX;
    uint32_t *edge = nullptr;   // d vertices an edge; the free one first once peeled
    void *vert = nullptr;       // n words of 32 or 64 bits, in g's room
    unsigned char *room = nullptr;
    uint32_t *queue = nullptr;  // the vertices that reach degree 1, round by
                                // round; then the edges they take
    std::atomic<size_t> queued = 0, peeled = 0;
    std::vector<size_t> rounds;  // where each round ends in the queue
    bool full = false;           // rounds could not grow
    std::atomic<bool> crowded = false;  // a degree outgrew its bits
    std::atomic<bool> tall = false;     // a degree reached the marks' bits
    // The keys' addresses, null once let go; the marks; whether two keys
    // in a row do not lie end to end.
    unsigned char **keys = nullptr;
    const size_t *lens = nullptr;  // a caller's keys', which stay
    std::vector<unsigned char *> marks;
    std::atomic<bool> scattered = false;
    ~hypergraph()
    {
        release(edge);
        release(room);
        release(queue);
    }
};

// The layout of the words of a graph, held where the loops keep it in
// registers: the bits of the degree, and their mask.  A word of 64 bits
// has 32 of them.
template <typename V> struct word {
    int bits;
    V mask;
};

template <typename V> word<V> wordof(const hypergraph &h)
{
    return {sizeof(V) == 8 ? 32 : h.degbits, static_cast<V>(sizeof(V) == 8 ? UINT32_MAX : h.degmask)};
}

// The marks of a team of one: the top two bits of a degree, one for the
// vertices brought to degree 1 in an even round, one in an odd.
template <typename V> V marks(word<V> w)
{
    return static_cast<V>(V{3} << (w.bits - 2));
}

template <typename V> uint32_t degree(word<V> w, V v)
{
    return static_cast<uint32_t>(v & w.mask);
}

template <typename V> uint32_t edgeat(word<V> w, V v)
{
    if constexpr (sizeof(V) == 8)
        return static_cast<uint32_t>(v >> 32);
    return static_cast<uint32_t>(v >> w.bits);
}

template <typename V> V oneedge(word<V> w, uint32_t e)
{
    if constexpr (sizeof(V) == 8)
        return static_cast<V>(e) << 32 | 1;
    return static_cast<V>(static_cast<V>(e) << w.bits | 1);
}

// The first key of a share: the one after the key before it, or a walk
// from its mark.
unsigned char *keyfrom(const hypergraph &h, size_t e)
{
    unsigned char *key;
    if (h.keys)
        key = e == 0 ? h.keys[0] : h.keys[e - 1] + std::strlen(reinterpret_cast<char *>(h.keys[e - 1])) + 1;
    else
        for (key = h.marks[e / markstep], e %= markstep; e > 0; e--)
            key += std::strlen(reinterpret_cast<char *>(key)) + 1;
    return key;
}

// Prefetches run this many items ahead: the visits of vertices and edges
// are random, and independent enough to overlap.  At 10M keys, 64 took a
// third off the counts and g against 16.
constexpr size_t ahead = 64;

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

// The positions: a member's edges are its share of the keys, walked end
// to end once their addresses are let go.
void addpositions(hypergraph &h, const function &f, const team &t, int i)
{
    auto d = static_cast<size_t>(h.d);
    auto [lo, hi] = shareof(t, i, 0, h.count);
    if (h.lens) {
        for (size_t e = lo; e < hi; e++) {
            uint32_t pos[3];
            positions(f, h.keys[e], pos, h.lens[e]);
            for (size_t k = 0; k < d; k++)
                h.edge[e * d + k] = pos[k];
        }
        return;
    }
    unsigned char *key = lo < hi ? keyfrom(h, lo) : nullptr;
    bool apart = false;
    for (size_t e = lo; e < hi; e++) {
        if (h.keys) {
            apart = apart || h.keys[e] != key;
            key = h.keys[e];
        }
        uint32_t pos[3];
        key += positions(f, key, pos) + 1;
        for (size_t k = 0; k < d; k++)
            h.edge[e * d + k] = pos[k];
    }
    if (apart)
        h.scattered = true;
}

// The counts: those of a vertex that several members reach add up
// atomically.  False when a degree outgrew its bits, for every member.
template <typename V> bool addedges(hypergraph &h, const team &t, int i)
{
    auto d = static_cast<size_t>(h.d);
    auto *vert = static_cast<V *>(h.vert);
    const word<V> w = wordof<V>(h);
    share verts = shareof(t, i, 0, h.n);
    std::memset(vert + verts.lo, 0, (verts.hi - verts.lo) * sizeof(V));
    together(t);
    auto [lo, hi] = shareof(t, i, 0, h.count);
    bool crowded = false;
    for (size_t e = lo; e < hi; e++) {
        const uint32_t *ev = h.edge + e * d;
        if (e + ahead < hi)
            for (size_t k = 0; k < d; k++)
                prefetch(&vert[ev[ahead * d + k]]);
        for (size_t k = 0; k < d; k++) {
            V was = change(vert[ev[k]], oneedge(w, static_cast<uint32_t>(e)), t);
            crowded |= degree(w, was) == w.mask;
        }
    }
    if (crowded)
        h.crowded = true;
    together(t);
    if (h.crowded)
        return false;
    appender q{h.queue, h.queued};
    V reached = 0;
    for (size_t v = verts.lo; v < verts.hi; v++) {
        if (degree(w, vert[v]) == 1)
            q.add(static_cast<uint32_t>(v));
        reached |= vert[v];
    }
    q.flush();
    if (reached & marks(w))
        h.tall = true;
    return true;
}

// A round's choice: the vertices of degree 1 queued for it each take their
// edge when they are its first vertex of degree 1, in the vertex's place in
// the queue, which only its member reads.  The degrees are not changed, so
// every member reads them as the round starts.
template <typename V> void choose(hypergraph &h, size_t first, size_t last, const team &t, int i)
{
    const auto *vert = static_cast<const V *>(h.vert);
    const word<V> w = wordof<V>(h);
    auto [lo, hi] = shareof(t, i, first, last);
    size_t taken = 0;
    auto d = static_cast<size_t>(h.d);
    for (size_t j = lo; j < hi; j++) {
        if (j + 2 * ahead < hi)
            prefetch(&vert[h.queue[j + 2 * ahead]]);
        if (j + ahead < hi)
            prefetch(edgeof(h, edgeat(w, vert[h.queue[j + ahead]])));
        // The degrees among which its edge's first vertex of degree 1 is
        // sought: a vertex of degree 1 names its edge.
        if (j + ahead / 2 < hi) {
            V v = vert[h.queue[j + ahead / 2]];
            if (degree(w, v) == 1) {
                const uint32_t *later = edgeof(h, edgeat(w, v));
                for (size_t k = 0; k < d; k++)
                    prefetch(&vert[later[k]]);
            }
        }
        uint32_t u = h.queue[j];
        h.queue[j] = none;
        if (degree(w, vert[u]) != 1)
            continue;
        uint32_t e = edgeat(w, vert[u]);
        const uint32_t *ev = edgeof(h, e);
        size_t k = 0;
        while (ev[k] != u && degree(w, vert[ev[k]]) != 1)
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
// entries of at for its vertices.
template <typename T>
[[gnu::always_inline]] inline void prefetchtaken(const hypergraph &h, size_t j, size_t hi, const T *at)
{
    if (const uint32_t *later = takenahead(h, j + ahead, hi))
        prefetch(later);
    if (const uint32_t *later = takenahead(h, j + ahead / 2, hi))
        for (size_t k = 0; k < static_cast<size_t>(h.d); k++)
            prefetch(&at[later[k]]);
}

// A round's removal: each edge taken moves its free vertex to the front and
// leaves its other vertices, which join the next round when they reach
// degree 1.  The free vertex is left as it is: no edge left has it.
template <typename V> void remove(hypergraph &h, size_t first, size_t last, const team &t, int i)
{
    auto d = static_cast<size_t>(h.d);
    auto *vert = static_cast<V *>(h.vert);
    const word<V> w = wordof<V>(h);
    auto [lo, hi] = shareof(t, i, first, last);
    appender next{h.queue, h.queued};
    for (size_t j = lo; j < hi; j++) {
        prefetchtaken(h, j, hi, vert);
        if (h.queue[j] == none)
            continue;
        uint32_t e = h.queue[j] & edgebits;
        uint32_t *ev = edgeof(h, e);
        std::swap(ev[0], ev[h.queue[j] >> placeshift]);
        h.queue[j] = e;
        for (size_t k = 1; k < d; k++)
            if (degree(w, change(vert[ev[k]], static_cast<V>(-oneedge(w, e)), t)) == 2)
                next.add(ev[k]);
    }
    next.flush();
}

// The rounds of a team of one, each round's choice and removal in one pass
// over its queue, so that each edge taken is read once.  A removal that
// takes a vertex from degree 2 to 1 marks it with the round's mark, and a
// choice after it in the round reads its degree as 2, as the round
// started; the mark of the round before counts for nothing.  No other
// degree that a choice reads changes within the round: a vertex of degree
// 1 at the start has one edge, and when another vertex takes that edge
// first, the vertex's own degree drops to 0 before its turn, and no queued
// vertex names the edge again; nor is a vertex marked two rounds before
// read, whose one edge is gone.  Each edge is then taken by the same
// vertex in the same round as the rounds of a team, and the queue and the
// rounds come out the same.  The marks take two bits above every degree.
template <typename V> void peelalone(hypergraph &h)
{
    auto d = static_cast<size_t>(h.d);
    auto *vert = static_cast<V *>(h.vert);
    const word<V> w = wordof<V>(h);
    const V mark[2] = {static_cast<V>(V{1} << (w.bits - 1)), static_cast<V>(V{1} << (w.bits - 2))};
    size_t queuefrom = 0, taken = 0;
    for (size_t round = 0;; round++) {
        size_t queueto = h.queued.load(std::memory_order_relaxed);
        if (queueto == queuefrom || h.full)
            break;
        const V now = mark[round % 2], before = mark[(round + 1) % 2];
        // Of degree 1 as the round started.
        auto single = [&](V v) { return (v & w.mask & ~before) == 1; };
        appender next{h.queue, h.queued};
        for (size_t j = queuefrom; j < queueto; j++) {
            if (j + 2 * ahead < queueto)
                prefetch(&vert[h.queue[j + 2 * ahead]]);
            if (j + ahead < queueto) {
                V v = vert[h.queue[j + ahead]];
                if (single(v))
                    prefetch(edgeof(h, edgeat(w, v)));
            }
            if (j + ahead / 2 < queueto) {
                V v = vert[h.queue[j + ahead / 2]];
                if (single(v)) {
                    const uint32_t *later = edgeof(h, edgeat(w, v));
                    for (size_t k = 0; k < d; k++)
                        prefetch(&vert[later[k]]);
                }
            }
            uint32_t u = h.queue[j];
            h.queue[j] = none;
            if (!single(vert[u]))
                continue;
            uint32_t e = edgeat(w, vert[u]);
            uint32_t *ev = edgeof(h, e);
            size_t k = 0;
            while (ev[k] != u && !single(vert[ev[k]]))
                k++;
            if (ev[k] != u)
                continue;
            h.queue[j] = e;
            taken++;
            std::swap(ev[0], ev[k]);
            for (k = 1; k < d; k++) {
                V &x = vert[ev[k]];
                x -= oneedge(w, e);
                if ((x & w.mask) == 1) {
                    x |= now;
                    next.add(ev[k]);
                }
            }
        }
        next.flush();
        try {
            h.rounds.push_back(queueto);
        } catch (const std::exception &) {
            h.full = true;
        }
        queuefrom = queueto;
    }
    h.peeled += taken;
}

// The rounds, until one takes no edge.  Member 0 keeps where they end.
template <typename V> void peel(hypergraph &h, const team &t, int i)
{
    if (t.size == 1 && !h.tall) {
        peelalone<V>(h);
        return;
    }
    size_t queuefrom = 0;
    for (;;) {
        size_t queueto = h.queued.load(std::memory_order_relaxed);
        if (queueto == queuefrom || h.full)
            return;
        choose<V>(h, queuefrom, queueto, t, i);
        together(t);
        if (i == 0) {
            try {
                h.rounds.push_back(queueto);
            } catch (const std::exception &) {
                h.full = true;
            }
        }
        remove<V>(h, queuefrom, queueto, t, i);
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
            prefetchtaken(h, j, hi, f.g);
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

namespace {

// The vertex words of a graph of count edges: 32 bits when the edges'
// numbers leave leastdegbits for the degree (or bits, when fewer).
void narrow(hypergraph &h, bool wide, int bits)
{
    int room = 32 - std::bit_width(std::max(h.count, size_t{2}) - 1);
    h.degbits = wide || room < leastdegbits ? 32 : bits > 0 ? std::min(bits, room) : room;
    h.degmask = (uint64_t{1} << h.degbits) - 1;
}

size_t vertexbytes(const hypergraph &h)
{
    return h.degbits == 32 ? sizeof(uint64_t) : sizeof(uint32_t);
}

// A try on the tables of f: the positions, the counts and the rounds.  The
// keys' addresses are let go after the first positions, when the keys lie
// end to end, so that the vertices never take room beside them.  False
// when a degree outgrew its bits.
template <typename V> bool peeltry(hypergraph &h, keyset *ks, const function &f, int jobs)
{
    runteam(jobs, [&](const team &t, int i) {
        addpositions(h, f, t, i);
        together(t);
        if (i == 0 && h.keys && !h.lens && !h.scattered) {
            release(ks->first);
            ks->first = ks->last = ks->limit = nullptr;
            h.keys = nullptr;
        }
        if (!addedges<V>(h, t, i))
            return;
        together(t);
        peel<V>(h, t, i);
    });
    return !h.crowded;
}

// The keys' addresses again, from the marks.
void placekeys(const hypergraph &h, keyset *ks, int jobs)
{
    ks->first = static_cast<unsigned char **>(bigalloc(h.count * sizeof(unsigned char *)));
    ks->last = ks->limit = ks->first + h.count;
    runteam(jobs, [&](const team &t, int i) {
        share s = shareof(t, i, 0, h.marks.size());
        for (size_t b = s.lo; b < s.hi; b++) {
            unsigned char *key = h.marks[b];
            for (size_t e = b * markstep; e < std::min(h.count, (b + 1) * markstep); e++) {
                ks->first[e] = key;
                key += std::strlen(reinterpret_cast<char *>(key)) + 1;
            }
        }
    });
}

}  // namespace

uint32_t *edgeroom(size_t count, int d, int jobs)
{
    size_t bytes = count * static_cast<size_t>(d) * sizeof(uint32_t);
    auto *room = static_cast<unsigned char *>(bigalloc(bytes));
    try {
        runteam(jobs, [&](const team &t, int i) {
            share s = shareof(t, i, 0, bytes);
            std::memset(room + s.lo, 0, s.hi - s.lo);
        });
    } catch (...) {
        release(room);
        throw;
    }
    return reinterpret_cast<uint32_t *>(room);
}

bool generate(keyset *ks, function &f, const sizing &s, uint64_t seed, int32_t tries, int jobs, bool keep,
              uint32_t **room)
{
    size_t count = keycount(ks);
    hypergraph h;
    h.count = count;
    h.d = f.d;
    h.keys = ks->first;
    h.lens = ks->lens;
    for (size_t e = 0; !h.lens && e < count; e += markstep)
        h.marks.push_back(ks->first[e]);
    narrow(h, false, s.degbits);
    if (room && *room)
        std::swap(h.edge, *room);
    else
        h.edge = static_cast<uint32_t *>(bigalloc(count * static_cast<size_t>(f.d) * sizeof(uint32_t)));
    rng r{seed};
    bool done = false;
    for (f.tries = 1; !done && f.tries <= tries; f.tries++) {
        setn(f, trysize(s, count, f.d, f.tries));
        filltables(f, r);
        for (bool tried = false; !tried;) {
            if (h.n != static_cast<size_t>(f.n) || !h.vert) {
                release(h.queue);
                release(h.room);
                h.queue = nullptr;
                h.room = nullptr;
                h.vert = nullptr;
                h.n = static_cast<size_t>(f.n);
                h.room = static_cast<unsigned char *>(bigalloc(groomsize(f, vertexbytes(h))));
                h.vert = h.room + ghead;
                h.queue = static_cast<uint32_t *>(bigalloc(h.n * sizeof(uint32_t)));
            }
            h.queued = 0;
            h.peeled = 0;
            h.tall = false;
            h.rounds.clear();
            tried = h.degbits == 32 ? peeltry<uint64_t>(h, ks, f, jobs) : peeltry<uint32_t>(h, ks, f, jobs);
            if (!tried) {
                // The same try again on 64-bit words.
                narrow(h, true, 0);
                h.crowded = false;
                release(h.room);
                h.room = nullptr;
                h.vert = nullptr;
            }
        }
        if (h.full)
            fatal("generate", "peel", "the list of rounds could grow");
        done = h.peeled == count;
    }
    f.tries--;
    if (done) {
        // g takes the vertices' room, its pages touched already.
        f.g = static_cast<int32_t *>(h.vert);
        f.groom = h.room;
        h.room = nullptr;
        h.vert = nullptr;
        runteam(jobs, [&](const team &t, int i) { assign(h, f, t, i); });
    }
    release(h.room);
    h.room = nullptr;
    h.vert = nullptr;
    release(h.edge);
    release(h.queue);
    h.edge = h.queue = nullptr;
    if (keep && count > 0 && !h.keys)
        placekeys(h, ks, jobs);
    return done;
}
