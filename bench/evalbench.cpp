// Benchmark of the run-time library on 1,000,000 and 10,000,000 distinct
// random words: the load of a binary description (mapped, and read into
// memory), lookups in random order against the compiled emitted function
// and the reference library's CHM and BDZ functions, membership against
// evaluation alone, the whole path from keys to the first lookup against
// the reference generator, and the memory of a loaded function.
//
//   evalbench [--bin DIR] [--data DIR] [--runs N] [--src DIR]
//
// As the main benchmark: DIR of --bin holds the built programs, --data the
// inputs (the main benchmark's word lists are used when there); --src is
// taken and not needed.  Exits 1 when a goal is missed.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hasheval.h"
#include "lookups.h"
// The library's own record, for the size of its cells.
extern "C" {
#include "func.h"
}
#include "loaded.h"
#include "child.h"
#include "measure.h"

namespace {

hefunc *load(const std::string &path, int flags)
{
    return loaded("evalbench", path, flags);
}

// The median seconds of runs loads with flags (the function freed after
// each, outside the time).
double loadtime(const std::string &path, int flags, int runs)
{
    std::vector<double> t;
    for (int i = 0; i < runs; i++) {
        double start = now();
        hefunc *f = load(path, flags);
        t.push_back(now() - start);
        hefree(f);
    }
    return median(t);
}

// The median seconds of runs copied loads and, in turn with them, of runs
// bare reads of the same file into fresh memory on huge pages, as the
// library's own buffer: the copy's cost with the machine's for the same
// bytes beside it.
std::pair<double, double> copytimes(const std::string &path, int runs)
{
    std::vector<double> load, bare;
    const size_t huge = size_t{2} << 20;
    for (int i = 0; i < runs; i++) {
        load.push_back(loadtime(path, HE_COPY, 1));
        double start = now();
        int fd = open(path.c_str(), O_RDONLY);
        struct stat st;
        void *p = nullptr;
        if (fd < 0 || fstat(fd, &st) != 0 || posix_memalign(&p, huge, static_cast<size_t>(st.st_size) + 1) != 0) {
            std::fprintf(stderr, "evalbench: %s: cannot read\n", path.c_str());
            std::exit(2);
        }
#ifdef MADV_HUGEPAGE
        madvise(p, static_cast<size_t>(st.st_size) + 1, MADV_HUGEPAGE);
#endif
        for (size_t got = 0; got < static_cast<size_t>(st.st_size) + 1;) {
            ssize_t k = read(fd, static_cast<char *>(p) + got, static_cast<size_t>(st.st_size) + 1 - got);
            if (k <= 0)
                break;
            got += static_cast<size_t>(k);
        }
        close(fd);
        bare.push_back(now() - start);
        std::free(p);
    }
    return {median(load), median(bare)};
}

void atleastrow(const std::string &what, double value, double goal)
{
    std::printf("%-52s %10.2f %10s  %s\n", what.c_str(), value, (">= " + std::to_string(goal).substr(0, 4)).c_str(),
                verdict(value >= goal));
}

void inforow(const std::string &what, double value)
{
    std::printf("%-52s %10.2f %10s\n", what.c_str(), value, "");
}

}  // namespace

int main(int argc, char **argv)
{
    benchargs args = readargs(argc, argv, "evalbench");
    const std::string &bin = args.bin, &data = args.data;
    const int runs = args.runs;
    // The loads and lookups are timed on one core, the last this process
    // may use, as recogbench and peerbench time theirs: unpinned, a move
    // between cores moved the lookups by some 10% from run to run.  The
    // generators it times run on all its cores.
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    pin pinned(lastcore());
    auto wide = [&](const std::vector<std::string> &cmd, const std::string &in, const std::string &out = "/dev/null") {
        unpin all(pinned);
        return runone(cmd, in, out);
    };
    mkdir(data.c_str(), 0755);
    std::string hashgen = bin + "/hashgen", hashout = bin + "/hashout";
    std::fprintf(stderr, "evalbench: inputs in %s\n", data.c_str());
    genwords(data + "/words1m", 1000000, 0, 11);
    genwords(data + "/words10m", 10000000, 0, 12);
    bool haveref = havemph() && !onpath("cmph").empty();
    if (!haveref)
        std::printf("(no cmph or no cmph.h at build time: the reference cases are left out; Debian packages "
                    "libcmph-tools and libcmph-dev)\n");

    struct size {
        const char *name;
        std::string words, bin, text;
        double keys;
    };
    std::vector<size> sizes = {
        {"1M", data + "/words1m", data + "/eval1m.bin", data + "/eval1m.txt", 1e6},
        {"10M", data + "/words10m", data + "/eval10m.bin", data + "/eval10m.txt", 1e7},
    };
    for (const size &s : sizes) {
        if (!exists(s.bin))
            wide({hashgen, "-b", "-r", "1"}, s.words, s.bin);
        if (!exists(s.text))
            wide({hashgen, "-r", "1"}, s.words, s.text);
    }

    std::string loadavg = loadaverage();
    std::printf("Machine: %ld cores, load average %s%s", cores, loadavg.c_str(),
                pinned.held ? ("Loads and lookups pinned to core " + std::to_string(pinned.core) + ".\n").c_str()
                            : "Loads and lookups not pinned: the core cannot be set.\n");

    // Loading: the page cache is warm after the first load.
    otherhead("The run-time library: load of the description (d = 3, hashgen's default), the median of "
              "its runs.");
    // A mapped load takes some 10 us, near the clock's own cost, and a copy
    // of 1M keys one or two ms, which moved by a quarter over 21 runs: many
    // loads of each.
    int loads = std::max(runs, 201);
    for (const size &s : sizes) {
        loadtime(s.bin, 0, 1);
        double mapped = loadtime(s.bin, 0, loads);
        if (s.keys > 1e6)
            otherrow(std::string("load, mapped, ") + s.name + " keys (us)", mapped * 1e6, 1000);
        else
            inforow(std::string("load, mapped, ") + s.name + " keys (us)", mapped * 1e6);
        auto [copied, bare] = copytimes(s.bin, loads);
        atleastrow(std::string("load, read into memory, ") + s.name + " keys (GB/s)",
                   static_cast<double>(filesize(s.bin)) / copied / 1e9, 1.0);
        inforow(std::string("load, read into memory / a bare read, ") + s.name + " keys", copied / bare);
        double parsed = loadtime(s.text, 0, 3);
        inforow(std::string("load, text parsed, ") + s.name + " keys (GB/s)",
                static_cast<double>(filesize(s.text)) / parsed / 1e9);
    }

    // Lookups, keys in random order: the library, the emitted function and
    // the reference library's search, all in this process on the same keys
    // in the same memory, round after round in turn.
    std::printf("\nLookups, keys in random order: ns a key, the median of 21 rounds of 1M keys (at 10M keys a "
                "tenth of the list a round),\neach function in turn on the same keys in this process (the emitted "
                "C at -O2, loaded as a shared object);\nthe ratios below are the medians of the rounds' ratios.  "
                "The library with the description mapped, and read into\nmemory (HE_COPY: on huge pages where "
                "the system allows); batched: heevalmany and helookupmany, 1,024 keys a call.\n");
    std::printf("%-6s %8s %9s %8s %8s %9s %9s %9s %9s %9s %9s\n", "keys", "mapped", "in memory", "member",
                "member", "batched", "batched", "member", "emitted C", "cmph chm", "cmph bdz");
    std::printf("%-6s %8s %9s %8s %8s %9s %9s %9s\n", "", "", "", "mapped", "in mem", "mapped", "in mem",
                "batched");
    // The columns in the order of the table.
    enum { MAPPED, COPIED, MEMBER, MEMBERCOPIED, BATCH, BATCHCOPIED, MEMBERBATCH, EMITTED, CHM, BDZ, COLUMNS };
    struct row {
        std::vector<contender> at;
        bool agree;
    };
    std::vector<row> rows(sizes.size());
    for (size_t at = 0; at < sizes.size(); at++) {
        const size &s = sizes[at];
        row &r = rows[at];
        wordlist w = shuffled(s.words);
        // The emitted C, compiled once and kept: at 10M keys the compiler
        // takes long.  Again when the description or hashout is newer.
        std::string c = data + "/eval" + s.name + ".c", so = data + "/eval" + s.name + ".so";
        if (!newer(so, s.bin) || !newer(so, hashout))
            runone({hashout, "-s"}, s.bin, c);
        hashfn emitted = loademitted(c, so);
        std::remove(c.c_str());
        if (!emitted) {
            std::fprintf(stderr, "evalbench: %s: cannot compile or load the emitted C\n", c.c_str());
            return 2;
        }
        hefunc *f[2] = {load(s.bin, 0), load(s.bin, HE_COPY)};
        hekeys *k[2] = {nullptr, nullptr};
        for (int copy = 0; copy < 2; copy++) {
            heerror err;
            if (heloadkeys(&k[copy], f[copy], s.words.c_str(), copy ? HE_COPY : 0, &err) != HE_OK) {
                std::fprintf(stderr, "evalbench: %s: %s\n", s.words.c_str(), err.msg);
                return 2;
            }
        }
        refmph *ref[2] = {nullptr, nullptr};
        for (int i = 0; i < 2 && haveref; i++) {
            std::string a = i ? "bdz" : "chm", mph = data + "/eval" + a + s.name + ".mph";
            if (!exists(mph))
                wide({"cmph", "-a", a, "-g", "-s", "1", "-m", mph, s.words}, s.words);
            if (!(ref[i] = loadmph(mph))) {
                std::fprintf(stderr, "evalbench: %s: the reference library cannot load it\n", mph.c_str());
                return 2;
            }
        }
        r.at.resize(COLUMNS);
        for (int copy = 0; copy < 2; copy++) {
            const hefunc *fc = f[copy];
            const hekeys *kc = k[copy];
            r.at[MAPPED + copy] = single("lib", w, [fc](const void *key, size_t len) { return heeval(fc, key, len); });
            r.at[MEMBER + copy] =
                single("member", w, [kc](const void *key, size_t len) { return helookup(kc, key, len); });
            r.at[BATCH + copy] = batched("batch", w, [fc](size_t n, const void *const *key, const size_t *len, int *out) {
                heevalmany(fc, n, key, len, out);
            });
        }
        const hekeys *kc = k[1];
        r.at[MEMBERBATCH] =
            batched("memberbatch", w, [kc](size_t n, const void *const *key, const size_t *len, int *out) {
                helookupmany(kc, n, key, len, out);
            });
        r.at[EMITTED] = single("emitted", w, [emitted](const void *key, size_t) {
            return emitted(static_cast<const unsigned char *>(key));
        });
        for (int i = 0; i < 2; i++)
            if (const refmph *m = ref[i])
                r.at[CHM + i] = single("ref", w, [m](const void *key, size_t len) {
                    return static_cast<int>(searchmph(m, key, len));
                });
        // 21 rounds of 1M keys, the whole list at 1M keys and a tenth of it
        // at 10M.
        race(r.at, w.key.size(), 1000000, 21);
        r.agree = true;
        for (int i = 0; i <= EMITTED; i++)
            r.agree = r.agree && r.at[i].sum == r.at[EMITTED].sum;
        for (contender &x : r.at)
            x.round = nullptr;  // it reads the keys of this size
        for (refmph *m : ref)
            freemph(m);
        for (int copy = 0; copy < 2; copy++) {
            hekeysfree(k[copy]);
            hefree(f[copy]);
        }
        std::printf("%-6s", s.name);
        for (int i = 0; i < COLUMNS; i++)
            std::printf(" %*.1f", i == 0 || i == 2 || i == 3 ? 8 : 9, median(r.at[i]));
        std::printf("\n");
    }
    otherhead("Lookups against their goals.");
    for (size_t i = 0; i < sizes.size(); i++) {
        const row &r = rows[i];
        std::string at = std::string(", ") + sizes[i].name + " keys";
        std::printf("%-52s %10s %10s  %s\n", ("values: the library's are the emitted C's" + at).c_str(),
                    r.agree ? "same" : "DIFFER", "same", verdict(r.agree));
        otherrow("library mapped / emitted C" + at, ratio(r.at[MAPPED], r.at[EMITTED]), 1.1);
        otherrow("library in memory / emitted C" + at, ratio(r.at[COPIED], r.at[EMITTED]), 1.1);
        if (haveref) {
            inforow("library mapped / cmph chm" + at, ratio(r.at[MAPPED], r.at[CHM]));
            inforow("library mapped / cmph bdz" + at, ratio(r.at[MAPPED], r.at[BDZ]));
            inforow("library in memory / cmph chm" + at, ratio(r.at[COPIED], r.at[CHM]));
            inforow("library in memory / cmph bdz" + at, ratio(r.at[COPIED], r.at[BDZ]));
            otherrow("library in memory, batched / cmph chm" + at, ratio(r.at[BATCHCOPIED], r.at[CHM]), 0.75);
            otherrow("library in memory, batched / cmph bdz" + at, ratio(r.at[BATCHCOPIED], r.at[BDZ]), 0.75);
        }
    }
    inforow("membership / evaluation alone, 1M keys, mapped", ratio(rows[0].at[MEMBER], rows[0].at[MAPPED]));
    otherrow("membership / evaluation alone, 1M keys, in memory", ratio(rows[0].at[MEMBERCOPIED], rows[0].at[COPIED]), 2.0);
    otherrow("membership / evaluation alone, 1M keys, batched", ratio(rows[0].at[MEMBERBATCH], rows[0].at[BATCHCOPIED]), 2.0);

    // The whole path at 10M keys: from the key list to the first lookup.
    // The reference's build time turns on the luck of its random seed, so
    // every one takes the seeds 1, 2 and 3, twice, and in turn, ours and
    // then the references on each seed, so that the machine's changes of
    // speed fall on all of them: a row gives the median of its six, a ratio
    // the median of the six seeds' ratios.
    const size &big = sizes[1];
    wordlist first = shuffled(big.words);
    std::string desc = data + "/evalpath.bin", mph = data + "/evalpath.mph";
    const char *refs[] = {"bdz", "chd"};
    // hashgen's default threads, one thread as the reference takes, and
    // the references.
    std::vector<double> took[4], ratios[4];
    for (int pass = 0; pass < 6; pass++) {
        std::string seed = std::to_string(pass % 3 + 1);
        for (int j = 0; j < 2; j++) {
            std::vector<std::string> gen = {hashgen, "-b", "-r", seed};
            if (j)
                gen.insert(gen.begin() + 1, {"-j", "1"});
            double gentime = wide(gen, big.words, desc).seconds;
            double start = now();
            hefunc *f = load(desc, 0);
            int v = heeval(f, first.key[0], first.len[0]);
            took[j].push_back(gentime + now() - start);
            hefree(f);
            if (v < 0)
                return 2;
        }
        for (int a = 0; a < 2 && haveref; a++) {
            double gentime =
                wide({"cmph", "-a", refs[a], "-g", "-s", seed, "-m", mph, big.words}, big.words).seconds;
            double start = now();
            refmph *h = loadmph(mph);
            if (!h)
                return 2;
            unsigned v = searchmph(h, first.key[0], first.len[0]);
            took[2 + a].push_back(gentime + now() - start);
            freemph(h);
            if (v > 1e7)
                return 2;
            for (int j = 0; j < 2; j++)
                ratios[2 * a + j].push_back(took[j].back() / took[2 + a].back());
        }
    }
    std::remove(desc.c_str());
    std::remove(mph.c_str());
    otherhead("The whole path, 10M keys to the first lookup: generate, then load (s; ratio ours / reference).");
    inforow("hashgen -b, then heload (s)", median(took[0]));
    inforow("hashgen -b -j 1, then heload (s)", median(took[1]));
    for (int a = 0; a < 2 && haveref; a++) {
        inforow(std::string("cmph -a ") + refs[a] + " -g, then cmph_load (s)", median(took[2 + a]));
        otherrow(std::string("ours / cmph ") + refs[a], median(ratios[2 * a]), 0.5);
        inforow(std::string("ours with -j 1 / cmph ") + refs[a], median(ratios[2 * a + 1]));
    }

    // Memory: the arrays themselves, and a few KB beside them; the key list
    // its bytes and 8 bytes a key.
    otherhead("Memory of a loaded function and key list, 10M keys.");
    {
        hefunc *f = load(big.bin, 0);
        const heheader *h = hehead(f);
        double arrays = 4.0 * (static_cast<double>(h->n) + static_cast<double>(h->d) * h->maxlen * 256);
        inforow("description arrays (MB)", arrays / 1e6);
        // The cells, the table rows that the walk reads, narrowed to the
        // keys' bytes (a copy of 4 KB for a function of one row).
        double cells = static_cast<double>(f->cellsize);
        inforow("cells, the tables as the walk reads them (KB)", cells / 1e3);
        otherrow("function beside its arrays and cells (KB)", (static_cast<double>(hememory(f)) - arrays - cells) / 1e3, 4);
        hekeys *k = nullptr;
        heerror err;
        if (heloadkeys(&k, f, big.words.c_str(), 0, &err) != HE_OK)
            return 2;
        // The keys' bytes: the list less its newlines.
        double bytes = static_cast<double>(filesize(big.words)) - big.keys;
        otherrow("key list beyond its keys' bytes, less 4 KB (bytes a key)",
                 (static_cast<double>(hekeysmemory(k)) - bytes - 4096) / big.keys, 8);
        hekeysfree(k);
        hefree(f);
    }

    std::string after = loadaverage();
    std::printf("\n%d of %d goals met; load average now %s", goalcount() - missedcount(), goalcount(),
                after.c_str());
    if (missedcount() > 0 && std::atof(after.c_str()) > 0.5 * static_cast<double>(cores))
        std::printf("The machine was busy: a missed time goal here says little about the library; run again "
                    "when it is idle.\n");
    return missedcount() > 0 ? 1 : 0;
}
