/*
 * Finds a key's index in its list in two steps: a PTHash function takes the key to a slot, and a
 * bit-packed array holds the index at that slot. buildpeer loads or builds the function first,
 * then fills the array through peerhash, the same call that peerindex makes later. Without
 * HAVE_PTHASH the same interface is compiled as stubs that give false, null or 0.
 */
#include "peer.h"

#ifdef HAVE_PTHASH
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

#include "pthash.hpp"
#include "pthashsetting.h"

namespace {

// The peer's own 128-bit hash of a key's bytes, without a copy.
struct viewhash {
    typedef pthash::hash128 hash_type;
    static inline pthash::hash128 hash(std::string_view v, uint64_t seed)
    {
        return XXH128(v.data(), v.size(), seed);
    }
};

// Its authors' recommended setting.
typedef pthash::dense_partitioned_phf<viewhash, pthash::opt_bucketer, pthash::C_int, true> phf;

}  // namespace

struct peer {
    phf f;
    // Entry i, of bits bits, at bit i * bits, with 8 bytes after the
    // last; on huge pages as our tables are.
    uint64_t *perm = nullptr;
    size_t permbytes = 0;
    unsigned bits = 1;
};

bool havepeer()
{
    return true;
}

peer *buildpeer(const std::vector<const void *> &keys, const std::vector<size_t> &len, int threads,
                const std::string &path)
{
    peer *p = new peer;
    size_t n = keys.size();
    // A saved function is taken as it is, so path must belong to these same keys; the array is not
    // saved and is filled anew each time.
    if (access(path.c_str(), R_OK) == 0) {
        essentials::load(p->f, path.c_str());
    } else {
        std::vector<std::string_view> v(n);
        for (size_t i = 0; i < n; i++)
            v[i] = std::string_view(static_cast<const char *>(keys[i]), len[i]);
        p->f.build_in_internal_memory(v.begin(), n, pthashsetting(threads));
        essentials::save(p->f, path.c_str());
    }
    // The least width that holds n - 1: 20 keys take 5 bits, as 16 < 20 <= 32.
    while (p->bits < 64 && (uint64_t{1} << p->bits) < n)
        p->bits++;
    p->permbytes = (n * p->bits + 7) / 8 + 8;
    size_t huge = size_t{2} << 20, alloc = (p->permbytes + huge - 1) / huge * huge;
    void *mem = nullptr;
    if (posix_memalign(&mem, huge, alloc) != 0) {
        delete p;
        return nullptr;
    }
#ifdef MADV_HUGEPAGE
    madvise(mem, alloc, MADV_HUGEPAGE);
#endif
    // Zeroed because entries are ORed in below, and only after madvise, so that the first touch
    // can already get huge pages.
    std::memset(mem, 0, alloc);
    p->perm = static_cast<uint64_t *>(mem);
    unsigned char *b = static_cast<unsigned char *>(mem);
    for (size_t i = 0; i < n; i++) {
        // With 5 bits, slot 3 starts at bit 15: byte 1, shift 7. Distinct slots keep entries from
        // mixing.
        uint64_t at = peerhash(p, keys[i], len[i]) * p->bits, w;
        std::memcpy(&w, b + at / 8, 8);
        w |= static_cast<uint64_t>(i) << (at % 8);
        std::memcpy(b + at / 8, &w, 8);
    }
    return p;
}

void freepeer(peer *p)
{
    if (p)
        std::free(p->perm);
    delete p;
}

uint64_t peerhash(const peer *p, const void *key, size_t len)
{
    return p->f(std::string_view(static_cast<const char *>(key), len));
}

uint64_t peerindex(const peer *p, const void *key, size_t len)
{
    uint64_t at = peerhash(p, key, len) * p->bits, w;
    std::memcpy(&w, reinterpret_cast<const unsigned char *>(p->perm) + at / 8, 8);
    // A key outside the list goes unnoticed: it gets the entry of whichever slot it hashes to.
    return (w >> (at % 8)) & ((uint64_t{1} << p->bits) - 1);
}

size_t peerhashbytes(const peer *p)
{
    return (p->f.num_bits() + 7) / 8;
}

size_t peerpermbytes(const peer *p)
{
    return p->permbytes;
}
#else
struct peer {};

bool havepeer()
{
    return false;
}

peer *buildpeer(const std::vector<const void *> &, const std::vector<size_t> &, int, const std::string &)
{
    return nullptr;
}

void freepeer(peer *) {}

uint64_t peerhash(const peer *, const void *, size_t)
{
    return 0;
}

uint64_t peerindex(const peer *, const void *, size_t)
{
    return 0;
}

size_t peerhashbytes(const peer *)
{
    return 0;
}

size_t peerpermbytes(const peer *)
{
    return 0;
}
#endif
