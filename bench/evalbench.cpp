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
// inputs (the main benchmark's word lists are used when there), --src the
// source tree.  Exits 1 when a goal is missed.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "hasheval.h"
#include "measure.h"

#ifdef HAVE_CMPH
#include <cmph.h>
#endif

namespace {

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A word list in memory, in the random order of the lookup timer
// (bench/lookuptime.c): the same shuffle, so the same order.
struct wordlist {
    std::string text;
    std::vector<const void *> key;
    std::vector<size_t> len;
};

wordlist shuffled(const std::string &path)
{
    wordlist w;
    std::ifstream f(path, std::ios::binary);
    w.text.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    for (size_t i = 0; i < w.text.size();) {
        size_t e = w.text.find('\n', i);
        w.text[e] = '\0';
        w.key.push_back(w.text.data() + i);
        w.len.push_back(e - i);
        i = e + 1;
    }
    unsigned long long s = 88172645463325252ull;
    for (size_t i = w.key.size() - 1; i > 0; i--) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        size_t j = static_cast<size_t>(s % (i + 1));
        std::swap(w.key[i], w.key[j]);
        std::swap(w.len[i], w.len[j]);
    }
    return w;
}

// The timer's rounds of round(sum) over the n keys: mean ns a key in the
// best round, and the checksum of a round's values, as lookuptime prints
// them.
template <typename R>
std::pair<double, unsigned long long> rounds(size_t n, R round)
{
    long count = 10000000 / static_cast<long>(n) + 2;
    unsigned long long sum = 0;
    double best = 1e30;
    for (long i = 0; i < count; i++) {
        double start = now();
        round(sum);
        best = std::min(best, now() - start);
    }
    return {best * 1e9 / static_cast<double>(n), sum / static_cast<unsigned long long>(count)};
}

template <typename F>
std::pair<double, unsigned long long> timelookups(const wordlist &w, F lookup)
{
    return rounds(w.key.size(), [&](unsigned long long &sum) {
        for (size_t i = 0; i < w.key.size(); i++)
            sum += static_cast<unsigned>(lookup(w.key[i], w.len[i]));
    });
}

// The same through a batch call, 1,024 keys a call.
template <typename F>
std::pair<double, unsigned long long> timebatches(const wordlist &w, F many)
{
    std::vector<int> out(1024);
    return rounds(w.key.size(), [&](unsigned long long &sum) {
        for (size_t at = 0; at < w.key.size(); at += out.size()) {
            size_t c = std::min(out.size(), w.key.size() - at);
            many(c, w.key.data() + at, w.len.data() + at, out.data());
            for (size_t i = 0; i < c; i++)
                sum += static_cast<unsigned>(out[i]);
        }
    });
}

// The lookup timer's line: ns a key and the checksum; ns -1 when it failed.
std::pair<double, unsigned long long> timer(const std::string &cmd)
{
    std::string out = capture(cmd);
    if (out.empty())
        return {-1, 0};
    return {std::atof(out.c_str()), std::strtoull(out.c_str() + out.find(' ') + 1, nullptr, 10)};
}

hefunc *load(const std::string &path, int flags)
{
    hefunc *f = nullptr;
    heerror err;
    if (heload(&f, path.c_str(), flags, &err) != HE_OK) {
        std::fprintf(stderr, "evalbench: %s: %s\n", path.c_str(), err.msg);
        std::exit(2);
    }
    return f;
}

// Median seconds of runs loads with flags (the function freed after each,
// outside the time).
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

// Whether path exists and was changed after than.
bool newer(const std::string &path, const std::string &than)
{
    struct stat a, b;
    return stat(path.c_str(), &a) == 0 && stat(than.c_str(), &b) == 0 &&
           (a.st_mtim.tv_sec > b.st_mtim.tv_sec ||
            (a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec > b.st_mtim.tv_nsec));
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
    std::string bin = "build-release", data = "build-release/bench-data", src = ".";
    int runs = 7;
    for (int i = 1; i < argc; i++) {
        std::string o = argv[i];
        if (i + 1 < argc && o == "--bin")
            bin = argv[++i];
        else if (i + 1 < argc && o == "--data")
            data = argv[++i];
        else if (i + 1 < argc && o == "--src")
            src = argv[++i];
        else if (i + 1 < argc && o == "--runs")
            runs = std::max(3, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: evalbench [--bin DIR] [--data DIR] [--runs N] [--src DIR]\n");
            return 2;
        }
    }
    mkdir(data.c_str(), 0755);
    std::string hashgen = bin + "/hashgen", hashout = bin + "/hashout", timersrc = src + "/bench/lookuptime.c";
    std::fprintf(stderr, "evalbench: inputs in %s\n", data.c_str());
    genwords(data + "/words1m", 1000000, 0, 11);
    genwords(data + "/words10m", 10000000, 0, 12);
    bool haveref = !capture("command -v cmph").empty();
#ifndef HAVE_CMPH
    haveref = false;
#endif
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
            runone({hashgen, "-b", "-r", "1"}, s.words, s.bin);
        if (!exists(s.text))
            runone({hashgen, "-r", "1"}, s.words, s.text);
    }

    std::string loadavg = capture("cut -d' ' -f1-3 /proc/loadavg");
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    std::printf("Machine: %ld cores, load average %s", cores, loadavg.c_str());

    // Loading: the page cache is warm after the first load.
    otherhead("The run-time library: load of the description (d = 3, hashgen's default), medians.");
    // A mapped load takes some 10 us, near the clock's own cost: many
    // loads, in microseconds.
    int loads = std::max(runs, 201);
    for (const size &s : sizes) {
        loadtime(s.bin, 0, 1);
        double mapped = loadtime(s.bin, 0, loads);
        if (s.keys > 1e6)
            otherrow(std::string("load, mapped, ") + s.name + " keys (us)", mapped * 1e6, 1000);
        else
            inforow(std::string("load, mapped, ") + s.name + " keys (us)", mapped * 1e6);
        double copied = loadtime(s.bin, HE_COPY, std::max(runs, 21));
        atleastrow(std::string("load, read into memory, ") + s.name + " keys (GB/s)",
                   static_cast<double>(filesize(s.bin)) / copied / 1e9, 1.0);
        double parsed = loadtime(s.text, 0, 3);
        inforow(std::string("load, text parsed, ") + s.name + " keys (GB/s)",
                static_cast<double>(filesize(s.text)) / parsed / 1e9);
    }

    // Lookups, keys in random order: the library in this process, the
    // emitted function and the reference library's search through the
    // lookup timer, on the same order.
    std::printf("\nLookups, keys in random order: ns a key, best round (the emitted C and the reference at "
                "-O2, through bench/lookuptime.c);\nthe library with the description mapped, and read into "
                "memory (HE_COPY: on huge pages where the system allows);\nbatched: heevalmany and helookupmany, "
                "1,024 keys a call.\n");
    std::printf("%-6s %8s %9s %8s %8s %9s %9s %9s %9s %9s %9s\n", "keys", "mapped", "in memory", "member",
                "member", "batched", "batched", "member", "emitted C", "cmph chm", "cmph bdz");
    std::printf("%-6s %8s %9s %8s %8s %9s %9s %9s\n", "", "", "", "mapped", "in mem", "mapped", "in mem",
                "batched");
    struct row {
        double lib[2], member[2], batch[2], memberbatch, emitted, chm, bdz;
        bool agree;
    };
    std::string refexe = data + "/evallookupref";
    bool refbuilt = haveref && std::system(("cc -O2 -o " + refexe + " " + timersrc + " -lcmph").c_str()) == 0;
    // Three trials, the sizes and the timers in turn, and each figure the
    // least of its trials: a process's placement in memory moves its
    // lookups by a third from run to run, and a trial's by as much.
    std::vector<row> rows(sizes.size(), {{-1, -1}, {-1, -1}, {-1, -1}, -1, -1, -1, -1, true});
    auto least = [](double &into, double v) {
        if (v >= 0)
            into = into < 0 ? v : std::min(into, v);
    };
    for (int trial = 0; trial < 3; trial++)
        for (size_t at = 0; at < sizes.size(); at++) {
            const size &s = sizes[at];
            row &r = rows[at];
            wordlist w = shuffled(s.words);
            // The emitted C, compiled once: at 10M keys the compiler takes long.
            // Again when the timer's source is newer.
            std::string c = data + "/eval" + s.name + ".c", exe = data + "/evallookup" + s.name;
            if (!newer(exe, timersrc)) {
                runone({hashout, "-s"}, s.bin, c);
                if (std::system(("cc -O2 -DOURS -o " + exe + " " + timersrc + " " + c).c_str()) != 0)
                    std::remove(exe.c_str());
                std::remove(c.c_str());
            }
            auto [emitted, emittedsum] = timer(exe + " " + s.words);
            least(r.emitted, emitted);
            for (int copy = 0; copy < 2; copy++) {
                hefunc *f = load(s.bin, copy ? HE_COPY : 0);
                hekeys *k = nullptr;
                heerror err;
                if (heloadkeys(&k, f, s.words.c_str(), copy ? HE_COPY : 0, &err) != HE_OK) {
                    std::fprintf(stderr, "evalbench: %s: %s\n", s.words.c_str(), err.msg);
                    return 2;
                }
                auto [lib, libsum] = timelookups(w, [f](const void *key, size_t len) { return heeval(f, key, len); });
                auto [mem, memsum] = timelookups(w, [k](const void *key, size_t len) { return helookup(k, key, len); });
                auto [batch, batchsum] =
                    timebatches(w, [f](size_t c, const void *const *key, const size_t *len, int *out) {
                        heevalmany(f, c, key, len, out);
                    });
                least(r.lib[copy], lib);
                least(r.member[copy], mem);
                least(r.batch[copy], batch);
                r.agree = r.agree && emittedsum == libsum && memsum == libsum && batchsum == libsum;
                if (copy) {
                    auto [mb, mbsum] =
                        timebatches(w, [k](size_t c, const void *const *key, const size_t *len, int *out) {
                            helookupmany(k, c, key, len, out);
                        });
                    least(r.memberbatch, mb);
                    r.agree = r.agree && mbsum == libsum;
                }
                hekeysfree(k);
                hefree(f);
            }
            for (const char *a : {"chm", "bdz"}) {
                if (!refbuilt)
                    break;
                std::string mph = data + "/eval" + a + s.name + ".mph";
                if (!exists(mph))
                    runone({"cmph", "-a", a, "-g", "-s", "1", "-m", mph, s.words}, s.words);
                least(*a == 'c' ? r.chm : r.bdz, timer(refexe + " " + s.words + " " + mph).first);
            }
        }
    for (size_t at = 0; at < sizes.size(); at++) {
        const row &r = rows[at];
        std::printf("%-6s %8.1f %9.1f %8.1f %8.1f %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f\n", sizes[at].name, r.lib[0],
                    r.lib[1], r.member[0], r.member[1], r.batch[0], r.batch[1], r.memberbatch, r.emitted, r.chm,
                    r.bdz);
    }
    otherhead("Lookups against their goals.");
    for (size_t i = 0; i < sizes.size(); i++) {
        const row &r = rows[i];
        std::string at = std::string(", ") + sizes[i].name + " keys";
        std::printf("%-52s %10s %10s  %s\n", ("values: the library's are the emitted C's" + at).c_str(),
                    r.agree ? "same" : "DIFFER", "same", verdict(r.agree));
        otherrow("library mapped / emitted C" + at, r.lib[0] / r.emitted, 1.1);
        otherrow("library in memory / emitted C" + at, r.lib[1] / r.emitted, 1.1);
        if (refbuilt) {
            inforow("library mapped / cmph chm" + at, r.lib[0] / r.chm);
            inforow("library mapped / cmph bdz" + at, r.lib[0] / r.bdz);
            inforow("library in memory / cmph chm" + at, r.lib[1] / r.chm);
            inforow("library in memory / cmph bdz" + at, r.lib[1] / r.bdz);
            otherrow("library in memory, batched / cmph chm" + at, r.batch[1] / r.chm, 0.75);
            otherrow("library in memory, batched / cmph bdz" + at, r.batch[1] / r.bdz, 0.75);
        }
    }
    inforow("membership / evaluation alone, 1M keys, mapped", rows[0].member[0] / rows[0].lib[0]);
    otherrow("membership / evaluation alone, 1M keys, in memory", rows[0].member[1] / rows[0].lib[1], 2.0);
    otherrow("membership / evaluation alone, 1M keys, batched", rows[0].memberbatch / rows[0].batch[1], 2.0);

    // The whole path at 10M keys: from the key list to the first lookup.
    // The reference's build time turns on the luck of its random seed, so
    // both take the seeds 1, 2 and 3 in every run, and the row gives the
    // median.
    const size &big = sizes[1];
    wordlist first = shuffled(big.words);
    std::string desc = data + "/evalpath.bin";
    // hashgen's default threads, and one thread as the reference takes.
    std::vector<double> ours, one;
    for (int i = 0; i < 6; i++) {
        std::vector<std::string> gen = {hashgen, "-b", "-r", std::to_string(i / 2 + 1)};
        if (i % 2)
            gen.insert(gen.begin() + 1, {"-j", "1"});
        double took = runone(gen, big.words, desc).seconds;
        double start = now();
        hefunc *f = load(desc, 0);
        int v = heeval(f, first.key[0], first.len[0]);
        (i % 2 ? one : ours).push_back(took + now() - start);
        hefree(f);
        if (v < 0)
            return 2;
    }
    std::remove(desc.c_str());
    double path = median(ours);
    otherhead("The whole path, 10M keys to the first lookup: generate, then load (s; ratio ours / reference).");
    inforow("hashgen -b, then heload (s)", path);
    inforow("hashgen -b -j 1, then heload (s)", median(one));
#ifdef HAVE_CMPH
    if (haveref)
        for (const char *a : {"bdz", "chd"}) {
            std::string mph = data + "/evalpath.mph";
            std::vector<double> ref;
            for (int i = 0; i < 3; i++) {
                double gen =
                    runone({"cmph", "-a", a, "-g", "-s", std::to_string(i + 1), "-m", mph, big.words}, big.words).seconds;
                double start = now();
                FILE *m = std::fopen(mph.c_str(), "rb");
                cmph_t *h = m ? cmph_load(m) : nullptr;
                if (!h)
                    return 2;
                cmph_uint32 v = cmph_search(h, static_cast<const char *>(first.key[0]), static_cast<cmph_uint32>(first.len[0]));
                ref.push_back(gen + now() - start);
                std::fclose(m);
                cmph_destroy(h);
                if (v > 1e7)
                    return 2;
            }
            std::remove(mph.c_str());
            inforow(std::string("cmph -a ") + a + " -g, then cmph_load (s)", median(ref));
            otherrow(std::string("ours / cmph ") + a, path / median(ref), 0.5);
            inforow(std::string("ours with -j 1 / cmph ") + a, median(one) / median(ref));
        }
#endif

    // Memory: the arrays themselves, and a few KB beside them; the key list
    // its bytes and 8 bytes a key.
    otherhead("Memory of a loaded function and key list, 10M keys.");
    {
        hefunc *f = load(big.bin, 0);
        const heheader *h = hehead(f);
        double arrays = 4.0 * (static_cast<double>(h->n) + static_cast<double>(h->d) * h->maxlen * 256);
        inforow("description arrays (MB)", arrays / 1e6);
        otherrow("function beside its arrays (KB)", (static_cast<double>(hememory(f)) - arrays) / 1e3, 4);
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

    std::string after = capture("cut -d' ' -f1-3 /proc/loadavg");
    std::printf("\n%d of %d goals met; load average now %s", goalcount() - missedcount(), goalcount(),
                after.c_str());
    if (missedcount() > 0 && std::atof(after.c_str()) > 0.5 * static_cast<double>(cores))
        std::printf("The machine was busy: a missed time goal here says little about the library; run again "
                    "when it is idle.\n");
    return missedcount() > 0 ? 1 : 0;
}
