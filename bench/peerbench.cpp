// The library's lookups on large sets against PTHash with a permutation
// array (value = perm[f(key)], the usual way to add order to a minimal
// perfect hash): URL-like keys of some 49 bytes and words of some 9, all
// keys in one shuffled order with their bytes laid out in that order, one
// core, rounds of each in turn in this process; and the bytes a key of
// each loaded function.
//
//   peerbench [--bin DIR] [--data DIR] [--runs N] [--src DIR]
//
// The set sizes are HEBENCH_KEYS, counts separated by commas (10000000 by
// default; 10000000,100000000 for both of the sizes: 100M keys
// take some 14 GB at their peak and a few minutes to build).  The lookups
// are timed on the first core this process may use, the builds take all
// of them.  Exits 1 when a goal is missed.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hasheval.h"
#include "keyshapes.h"
#include "lookups.h"
#include "loaded.h"
#include "measure.h"
#include "peer.h"

namespace {

// Keys in one shuffled order, their bytes laid out in it, each ended by
// a NUL.
struct laidout {
    std::string bytes;
    std::vector<const void *> key;
    std::vector<size_t> len;
};

// A file's bytes mapped, read-only: at 100M keys the page cache holds them
// and gives them back under pressure, where a copy would not.
struct mapped {
    std::string_view text;
    explicit mapped(const std::string &path)
    {
        int fd = open(path.c_str(), O_RDONLY);
        struct stat st;
        void *p = MAP_FAILED;
        if (fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0)
            p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (fd >= 0)
            close(fd);
        if (p == MAP_FAILED) {
            std::fprintf(stderr, "peerbench: %s: cannot map the keys\n", path.c_str());
            std::exit(2);
        }
        text = std::string_view(static_cast<const char *>(p), static_cast<size_t>(st.st_size));
    }
    ~mapped() { munmap(const_cast<char *>(text.data()), text.size()); }
    mapped(const mapped &) = delete;
    mapped &operator=(const mapped &) = delete;
};

laidout layout(const std::string &path)
{
    mapped file(path);
    std::string_view text = file.text;
    std::vector<std::pair<size_t, size_t>> at;
    for (size_t i = 0, e; (e = text.find('\n', i)) != std::string_view::npos; i = e + 1)
        at.push_back({i, e - i});
    unsigned long long s = 88172645463325252ull;
    for (size_t i = at.size(); i-- > 1;) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        std::swap(at[i], at[static_cast<size_t>(s % (i + 1))]);
    }
    laidout w;
    w.bytes.reserve(text.size());
    std::vector<size_t> off;
    for (auto [i, len] : at) {
        off.push_back(w.bytes.size());
        w.len.push_back(len);
        w.bytes.append(text.substr(i, len));
        w.bytes += '\0';
    }
    for (size_t o : off)
        w.key.push_back(w.bytes.data() + o);
    return w;
}

// The keys in the list's own order, for the peer's build.
void inorder(std::string_view text, std::vector<const void *> &key, std::vector<size_t> &len)
{
    for (size_t i = 0, e; (e = text.find('\n', i)) != std::string_view::npos; i = e + 1) {
        key.push_back(text.data() + i);
        len.push_back(e - i);
    }
}


hefunc *load(const std::string &path, int flags)
{
    return loaded("peerbench", path, flags);
}

}  // namespace

int main(int argc, char **argv)
{
    benchargs args = readargs(argc, argv, "peerbench");
    // The peer's arrays on huge pages, as ours are (HE_COPY, HE_PACK): its
    // allocations through malloc, which takes the setting at its start.
    if (!std::getenv("GLIBC_TUNABLES")) {
        setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 1);
        execv("/proc/self/exe", argv);
        std::fprintf(stderr, "peerbench: cannot run itself again: the peer's arrays may lie on small pages\n");
    }
    cpu_set_t all;
    CPU_ZERO(&all);
    sched_getaffinity(0, sizeof all, &all);
    int threads = std::min(CPU_COUNT(&all), 8);
    // The lookups on one core; the builds beside them on all.
    pin pinned(lastcore());
    if (!havepeer())
        std::printf("(no ../shared/peers/pthash at build time: the peer's rows are left out)\n");
    mkdir(args.data.c_str(), 0755);
    std::string hashgen = args.bin + "/hashgen";
    struct shape {
        const char *name;
        keyshape k;
    } shapes[] = {{"urls", URLS}, {"words", WORDS}};

    std::printf("Lookups against PTHash with a permutation: ns a key, the median of %d rounds of 1M keys "
                "taken in turn,\nkeys in one shuffled order with their bytes laid out in it, on core %d; "
                "every function on huge pages.\nplain: HE_COPY; packed: HE_PACK; batched: heevalmany, "
                "1,024 keys a call; member: helookup.\n",
                std::max(args.runs, 21), pinned.core);
    std::printf("%-10s %7s %7s %8s %8s %7s %9s %8s | %7s %7s %7s\n", "keys", "plain", "packed", "batched",
                "batched", "member", "pthash", "pthash", "B/key", "B/key", "B/key");
    std::printf("%-10s %7s %7s %8s %8s %7s %9s %8s | %7s %7s %7s\n", "", "", "", "plain", "packed", "",
                "+perm", "alone", "plain", "packed", "pthash+p");
    enum { PLAIN, PACKED, MANY, MANYPACKED, MEMBER, PEER, PEERALONE, COLUMNS };
    struct result {
        std::string what;
        std::vector<contender> at;
        double bytes[3];
        bool agree;
    };
    std::vector<result> results;
    for (size_t keys : sizes("peerbench"))
        for (const shape &sh : shapes) {
            std::string base = args.data + "/" + sh.name + name(keys), desc = base + ".bin";
            genkeys(base, keys, sh.k, 21);
            if (!exists(desc)) {
                unpin wide(pinned);
                runone({hashgen, "-b", "-r", "1", "-j", std::to_string(threads)}, base, desc);
            }
            peer *p = nullptr;
            if (havepeer()) {
                mapped file(base);
                std::vector<const void *> k;
                std::vector<size_t> l;
                inorder(file.text, k, l);
                unpin wide(pinned);
                p = buildpeer(k, l, threads, base + ".pthash");
                if (!p) {
                    std::fprintf(stderr, "peerbench: %s: the peer cannot be built\n", base.c_str());
                    return 2;
                }
            }
            // The keys laid out before the key list is loaded, so that the
            // two copies of the keys that the layout takes do not meet it.
            laidout w = layout(base);
            hefunc *plain = load(desc, HE_COPY), *packed = load(desc, HE_PACK);
            // The key list only up to 20M keys: at 100M its copy of the
            // keys would take 5 GB more.
            hekeys *k = nullptr;
            heerror err;
            if (keys <= 20000000 && heloadkeys(&k, plain, base.c_str(), HE_COPY, &err) != HE_OK) {
                std::fprintf(stderr, "peerbench: %s: %s\n", base.c_str(), err.msg);
                return 2;
            }
            result r;
            r.what = std::string(sh.name) + " " + name(keys);
            r.at.resize(COLUMNS);
            r.at[PLAIN] = single("plain", w, [plain](const void *key, size_t len) { return heeval(plain, key, len); });
            r.at[PACKED] = single("packed", w, [packed](const void *key, size_t len) { return heeval(packed, key, len); });
            r.at[MANY] = batched("many", w, [plain](size_t c, const void *const *key, const size_t *len, int *out) {
                heevalmany(plain, c, key, len, out);
            });
            r.at[MANYPACKED] =
                batched("manypacked", w, [packed](size_t c, const void *const *key, const size_t *len, int *out) {
                    heevalmany(packed, c, key, len, out);
                });
            if (k)
                r.at[MEMBER] = single("member", w, [k](const void *key, size_t len) { return helookup(k, key, len); });
            if (p) {
                r.at[PEER] = single("peer", w, [p](const void *key, size_t len) {
                    return static_cast<int>(peerindex(p, key, len));
                });
                r.at[PEERALONE] = single("peeralone", w, [p](const void *key, size_t len) {
                    return static_cast<int>(peerhash(p, key, len));
                });
            }
            race(r.at, w.key.size(), 1000000, std::max(args.runs, 21));
            r.agree = true;
            for (int i = PACKED; i <= PEER; i++)
                r.agree = r.agree && (!r.at[i].round || r.at[i].sum == r.at[PLAIN].sum);
            r.bytes[0] = static_cast<double>(hememory(plain)) / static_cast<double>(keys);
            r.bytes[1] = static_cast<double>(hememory(packed)) / static_cast<double>(keys);
            r.bytes[2] = p ? static_cast<double>(peerhashbytes(p) + peerpermbytes(p)) / static_cast<double>(keys) : -1;
            for (contender &c : r.at)
                c.round = nullptr;
            hekeysfree(k);
            hefree(plain);
            hefree(packed);
            freepeer(p);
            std::printf("%-10s", r.what.c_str());
            for (int i = 0; i < COLUMNS; i++)
                std::printf(" %*.1f", i == PEER ? 9 : i == MANY || i == MANYPACKED || i == PEERALONE ? 8 : 7,
                            median(r.at[i]));
            std::printf(" | %7.3f %7.3f %7.3f\n", r.bytes[0], r.bytes[1], r.bytes[2]);
            std::fflush(stdout);
            results.push_back(std::move(r));
        }

    otherhead("Against their goals (ratios: the medians of the rounds' ratios).");
    for (const result &r : results) {
        std::string at = ", " + r.what;
        std::printf("%-52s %10s %10s  %s\n", ("values: every lookup's the same" + at).c_str(),
                    r.agree ? "same" : "DIFFER", "same", verdict(r.agree));
        if (havepeer()) {
            otherrow("heeval plain / pthash+perm" + at, ratio(r.at[PLAIN], r.at[PEER]), 1.0);
            otherrow("heeval packed / pthash+perm" + at, ratio(r.at[PACKED], r.at[PEER]), 1.0);
            otherrow("heevalmany plain / pthash+perm" + at, ratio(r.at[MANY], r.at[PEER]), 0.4);
            otherrow("heevalmany packed / pthash+perm" + at, ratio(r.at[MANYPACKED], r.at[PEER]), 0.4);
            otherrow("bytes a key, packed / pthash+perm" + at, r.bytes[1] / r.bytes[2], 1.15);
        }
        if (!r.at[MEMBER].ns.empty())
            otherrow("helookup / heeval plain" + at, ratio(r.at[MEMBER], r.at[PLAIN]), 1.5);
    }
    std::printf("\n%d of %d goals met\n", goalcount() - missedcount(), goalcount());
    return missedcount() > 0 ? 1 : 0;
}
