/*
 * Times lookups inside one process. A key list is read into memory and put in a fixed random
 * order, an emitted C function is compiled when needed and loaded with dlopen, and the cmph
 * library is wrapped, or replaced by stubs when HAVE_CMPH is not defined. race then runs the
 * contenders in turn over the same key ranges and records their times, which median and ratio
 * reduce, so these two belong after it.
 */
#include "lookups.h"
#include "measure.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <dlfcn.h>
#include <sys/stat.h>

#ifdef HAVE_CMPH
#include <cmph.h>
#endif

bool newer(const std::string &path, const std::string &than)
{
    struct stat a, b;
    // Equal stamps, or either file missing, give false, so loademitted compiles again on a tie.
    return stat(path.c_str(), &a) == 0 && stat(than.c_str(), &b) == 0 &&
           (a.st_mtim.tv_sec > b.st_mtim.tv_sec ||
            (a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec > b.st_mtim.tv_nsec));
}

wordlist shuffled(const std::string &path)
{
    wordlist w;
    std::ifstream f(path, std::ios::binary);
    w.text.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    for (size_t i = 0; i < w.text.size();) {
        size_t e = w.text.find('\n', i);
        if (e == std::string::npos)
            break;
        w.text[e] = '\0';
        // The keys point into text, which must not change or be reallocated from here on.
        w.key.push_back(w.text.data() + i);
        w.len.push_back(e - i);
        i = e + 1;
    }
    unsigned long long s = 88172645463325252ull;
    // Fisher-Yates from the end: three keys give i = 2, then 1, and a list of none or one skips
    // the loop. key and len are swapped alike, so an index still names one word.
    for (size_t i = w.key.size(); i-- > 1;) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        size_t j = static_cast<size_t>(s % (i + 1));
        std::swap(w.key[i], w.key[j]);
        std::swap(w.len[i], w.len[j]);
    }
    return w;
}

hashfn loademitted(const std::string &c, const std::string &so)
{
    // Written under another name and renamed, so that a compile cut short
    // leaves no object that looks new.
    std::string part = so + ".part";
    // Without the C file, an object already there is loaded as it is.
    bool build = exists(c) && !newer(so, c);
    if (build && (spawn({"cc", "-O2", "-shared", "-fPIC", "-o", part, c}, "/dev/null", "/dev/null", "") != 0 ||
                  std::rename(part.c_str(), so.c_str()) != 0)) {
        std::remove(part.c_str());
        return nullptr;
    }
    // Never closed: the benchmark looks up through it to its end.
    void *lib = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
    hashfn h = lib ? reinterpret_cast<hashfn>(dlsym(lib, "hash")) : nullptr;
    if (!h)
        std::remove(so.c_str());
    return h;
}

#ifdef HAVE_CMPH
struct refmph {
    cmph_t *h;
};

refmph *loadmph(const std::string &path)
{
    FILE *m = std::fopen(path.c_str(), "rb");
    if (!m)
        return nullptr;
    cmph_t *h = cmph_load(m);
    std::fclose(m);
    return h ? new refmph{h} : nullptr;
}

unsigned searchmph(const refmph *f, const void *key, size_t len)
{
    return cmph_search(f->h, static_cast<const char *>(key), static_cast<cmph_uint32>(len));
}

void freemph(refmph *f)
{
    if (f)
        cmph_destroy(f->h);
    delete f;
}

bool havemph()
{
    return true;
}
#else
struct refmph {};

refmph *loadmph(const std::string &)
{
    return nullptr;
}

unsigned searchmph(const refmph *, const void *, size_t)
{
    return 0;
}

void freemph(refmph *) {}

bool havemph()
{
    return false;
}
#endif

void race(std::vector<contender> &all, size_t count, size_t keys, int rounds)
{
    // With 10 keys and 4 a round, rounds start at 0, 4, 8 and 2, and the third covers just 8 and
    // 9, hence the division by to - from below. An empty list makes keys 0, which also keeps the
    // modulo by count from running.
    keys = std::min(keys, count);
    for (int r = 0; r < rounds && keys > 0; r++) {
        size_t from = static_cast<size_t>(r) * keys % count, to = std::min(from + keys, count);
        for (contender &c : all) {
            if (!c.round)
                continue;
            double start = now();
            c.round(from, to, c.sum);
            c.ns.push_back((now() - start) * 1e9 / static_cast<double>(to - from));
        }
    }
}

double median(const contender &c)
{
    return c.ns.empty() ? -1 : median(c.ns);
}

double ratio(const contender &a, const contender &b)
{
    std::vector<double> r;
    // race adds one time a round to each contender that has a round, so equal indices are the same
    // round over the same keys.
    for (size_t i = 0; i < a.ns.size() && i < b.ns.size(); i++)
        r.push_back(a.ns[i] / b.ns[i]);
    return r.empty() ? -1 : median(r);
}
