#include "build.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>
#include <utility>

#include "bigalloc.h"
#include "fold.h"
#include "maxlen.h"
#include "peel.h"
#include "range.h"
#include "seed.h"
#include "sizes.h"
#include "write.h"

extern "C" {
#include "file.h"
#include "func.h"
}

namespace {

// Two tables for sets of up to this many keys, three above: measured with
// the recogniser of an earlier release on hits, which called the function,
// two were the faster up to 1,000 keys and as fast up to 100,000, while
// three keep the tables some 40% smaller and the lookups as fast on a
// million.
constexpr size_t twotables = 100000;

// Threads for sets of this many keys and more: below, starting them and
// their steps in turn cost more than they save (the word list of 104,334
// keys took 33 ms alone and 38 ms with 8 threads; 200,000 words 67 and
// 59 ms).
constexpr size_t teamfrom = 1 << 17;
constexpr int defaultjobs = 8;
// Each thread given with -j has at least this many keys to share: a team
// starts again for each try, which for a small list costs more than its
// keys, and over many failed tries without end.
constexpr size_t keysamember = 1024;

// The defaults that depend on the keys: d by their count, the ratio by d,
// and the threads.
void keydefaults(buildoptions &o, size_t count)
{
    o.jobs = teamsize(o.jobs, count);
    if (o.d == 0)
        o.d = count <= twotables ? 2 : 3;
    if (o.ratio == 0)
        o.ratio = firstratio(o.d);
}

[[noreturn]] void refuse(const std::string &why)
{
    throw failure{1, why};
}

[[noreturn]] void refuseconflict(const keyset *ks, const clash &k, int32_t maxlen)
{
    std::string a = quoted(ks, k.first), b = quoted(ks, k.second);
    std::string lines = "lines " + std::to_string(k.first) + " and " + std::to_string(k.second);
    if (a == b)
        refuse(lines + " hold the same key " + a + ": a repeated key conflicts at every maxlen");
    refuse(lines + ", " + a + " and " + b + ", hold the same bytes in every group of " + std::to_string(maxlen) +
           ": no tables with maxlen " + std::to_string(maxlen) + " can tell them apart; choose another -m, or leave -m out");
}

// What decides the function besides the keys, for the seed drawn from them.
uint64_t optionword(const buildoptions &o)
{
    uint64_t ratio;
    std::memcpy(&ratio, &o.ratio, sizeof ratio);
    return ratio ^ static_cast<uint64_t>(o.d) << 1 ^ static_cast<uint64_t>(o.maxlen) << 3 ^
           static_cast<uint64_t>(o.fold);
}

// The seed drawn from the keys, one pass over them in order: on a thread
// of its own beside the checks, when the run has threads to spare, and
// else where it is asked for.  The thread is joined however the run ends.
struct drawing {
    const keyset *ks;
    uint64_t given;
    int32_t seed = 0;
    std::thread thread;
    drawing(const keyset *k, uint64_t g, bool aside) : ks(k), given(g)
    {
        if (aside) {
            try {
                thread = std::thread([this] { seed = keyseed(ks, given); });
            } catch (const std::exception &) {
                // Drawn where it is asked for.
            }
        }
    }
    ~drawing()
    {
        if (thread.joinable())
            thread.join();
    }
    bool aside() const
    {
        return thread.joinable();
    }
    int32_t get()
    {
        if (!thread.joinable())
            return keyseed(ks, given);
        thread.join();
        return seed;
    }
};

// What a run holds, let go however it ends.
struct holding {
    candidates c{};
    function f{};
    uint32_t *edges = nullptr;
    void *room = nullptr;  // the classes', for the positions
    ~holding()
    {
        freecandidates(c);
        freefunction(f);
        release(edges);
        release(room);
    }
};

void run(keyset *ks, buildoptions &o, built &b, holding &held)
{
    if (o.fold) {
        clash p = foldkeys(ks);
        if (p.found) {
            std::string x = quoted(ks, p.first), y = quoted(ks, p.second);
            refuse("lines " + std::to_string(p.first) + " and " + std::to_string(p.second) + ", " + x + " and " +
                   y + ", differ only in case: -I cannot tell them apart");
        }
    }
    size_t count = keycount(ks);
    keydefaults(o, count);
    if (o.smallalone && o.jobs == 1)
        hugepages = false;
    drawing draw(ks, optionword(o), !o.seedgiven && o.jobs > 1);
    // One thread takes the seed's chain and the range in the classes'
    // pass over the keys: the chain's wait leaves room for the rest.
    bool onepass = o.jobs == 1;
    alongside also = {!o.seedgiven, seedstart(optionword(o)), {}};
    if (o.describe && count > maxkeys(o.d))
        refuse(std::to_string(count) + " keys are too many for -d " + std::to_string(o.d) +
               ": the sum of g values could overflow an int; at most " + std::to_string(maxkeys(o.d)));
    if (o.describe && gsize(count, o.d, o.ratio) < 0)
        refuse("g would have more than 2147483647 entries: lower -c");

    // A repeated key conflicts at every maxlen: the search for a free one
    // says so with 0, and the pair is the one the check names past every
    // length.  The recogniser alone needs no maxlen, only keys that differ.
    asked ask;
    ask.also = onepass ? &also : nullptr;
    ask.room = o.describe ? &held.room : nullptr;
    ask.check = o.checkkeys;
    candidates &c = held.c = anagrams(ks, o.jobs, ask);
    if (c.faulty)
        throw failure{3, "run (build): check failed: no key holds a NUL or a newline"};
    int32_t maxlen = o.maxlen > 0 ? o.maxlen : c.repeat || !o.describe ? 0 : firstfree(c);
    if ((o.describe && o.maxlen > 0) || maxlen == 0) {
        clash k = conflictat(ks, c, maxlen > 0 ? maxlen : std::max(ks->longest, 1));
        if (k.found)
            refuseconflict(ks, k, o.maxlen);
    }
    o.maxlen = maxlen;
    freecandidates(c);
    // The byte range needs no seed: it is found while the seed is drawn.
    keyrange range = !o.describe ? keyrange{} : onepass ? rangefrom(also.seen, count) : rangeof(ks, o.jobs);
    // The positions' room: the classes', its pages already touched; or
    // made while the seed is drawn, where the seed's thread keeps a core
    // of its own.
    if (held.room) {
        held.edges = static_cast<uint32_t *>(held.room);
        held.room = nullptr;
    } else if (o.describe && draw.aside()) {
        held.edges = edgeroom(count, o.d, o.jobs - 1);
    }
    // Taken once the keys are known to be fit: without threads to spare,
    // a refusal reads them once.
    if (!o.seedgiven)
        o.seed = onepass ? seedof(also.seed) : draw.get();
    b.seedword = static_cast<uint64_t>(o.seed) * 0x9e3779b97f4a7c15u;
    if (!o.describe)
        return;
    function &f = held.f = newfunction(o.d, o.maxlen, range, count);
    sizing size = {o.ratio, growth(o.d), leastn(f.range.maxklen, f.maxlen)};
    if (!generate(ks, f, size, b.seedword, o.tries, o.jobs, o.keepkeys, &held.edges)) {
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%g", o.ratio);
        refuse("no tables found in " + std::to_string(o.tries) + " tries: allow more with -i, or raise -c (now " +
               ratio + ")");
    }
    b.func = describe(f, count, o.seed);
}

}  // namespace

int teamsize(int jobs, size_t count)
{
    if (jobs == 0) {
        auto cpus = static_cast<int>(std::thread::hardware_concurrency());
        jobs = count < teamfrom || cpus < 1 ? 1 : std::min(cpus, defaultjobs);
    }
    return static_cast<int>(std::min(static_cast<size_t>(jobs), std::max(count / keysamember, size_t{1})));
}

std::string quoted(const keyset *ks, int32_t line)
{
    auto i = static_cast<size_t>(line - 1);
    return cquote(ks->first[i], keylen(ks, i));
}

// The header, g, then each table whole.
hefunc *describe(function &f, size_t count, int32_t seed)
{
    static_assert(binaryhead <= ghead);
    heheader h{};
    h.d = f.d;
    h.n = f.n;
    h.m = f.m;
    h.c = count > 0 ? static_cast<double>(f.n) / static_cast<double>(count) : 0.0;
    h.maxlen = f.maxlen;
    h.minklen = f.range.minklen;
    h.maxklen = f.range.maxklen;
    h.minchar = f.range.minchar;
    h.maxchar = f.range.maxchar;
    h.loop = 1;
    h.numiter = f.tries;
    h.hasseed = 1;
    h.seed = seed;
    auto rows = static_cast<size_t>(f.maxlen) * 256, n = static_cast<size_t>(f.n);
    size_t size = binaryhead + 4 * (n + static_cast<size_t>(f.d) * rows);
    // Around g where a run made its room, and the room then the function's.
    unsigned char *room = f.groom, *bytes;
    if (room) {
        bytes = room + ghead - binaryhead;
    } else if (!(room = bytes = static_cast<unsigned char *>(hasheval_bigalloc(size)))) {
        throw std::bad_alloc();
    }
    encodehead(h, bytes);
    unsigned char *p = bytes + binaryhead;
    if (f.groom && std::endian::native == std::endian::little)
        p += 4 * n;
    else
        for (size_t i = 0; i < n; i++, p += 4)
            st32(p, static_cast<uint32_t>(f.g[i]));
    for (size_t k = 0; k < static_cast<size_t>(f.d); k++)
        for (size_t cell = 0; cell < rows; cell++, p += 4)
            st32(p, f.cells[cell * 4 + k]);
    hefunc *func;
    heerror err;
    if (heloadmem(&func, bytes, size, HE_INPLACE, &err) != HE_OK) {
        if (room != f.groom)
            std::free(room);
        if (err.code == HE_ENOMEM)
            throw std::bad_alloc();
        throw failure{3, std::string("describe (build): check failed: ") + err.msg};
    }
    func->mem = room;
    func->memsize = size;
    if (room == f.groom) {
        f.groom = nullptr;
        f.g = nullptr;
    }
    return func;
}

const char nomemoryline[] = "hashgenmain (main): check failed: the memory asked for is given";

int buildrun(keyset *ks, buildoptions &o, built &b, failure &why)
{
    bool throwing = checksthrow, huge = hugepages;
    checksthrow = true;
    b = built{};
    why = failure{};
    try {
        holding held;
        run(ks, o, b, held);
    } catch (failure &e) {
        // Moved, not copied: a copy's allocation could fail here too.
        why = std::move(e);
    } catch (checkfailed &e) {
        why.status = 3;
        why.line = std::move(e.line);
    } catch (const std::bad_alloc &) {
        // The status alone where even the line finds no memory: lineof
        // gives nomemoryline for it.
        why.status = 3;
        try {
            why.line = nomemoryline;
        } catch (const std::bad_alloc &) {
            why.line.clear();
        }
    }
    checksthrow = throwing;
    hugepages = huge;
    return why.status;
}
