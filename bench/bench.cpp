// Benchmark: hashout, keyclash and hashgen against reference commands on
// the same inputs, run alternately, with medians, their ratio and peak
// memory; and the size and lookup time of hashgen's functions against the
// reference library's.
//
//   bench [--bin DIR] [--data DIR] [--runs N] [--src DIR]
//
// DIR of --bin holds the built programs; --data is where the inputs are
// generated (once; they are deterministic); --src is taken and not needed.
// Exits 1 when a goal is missed.

#include "lookups.h"
#include "child.h"
#include "measure.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "headfields.h"

namespace {

// The description of a function with d = 3 and maxlen = 16; text or binary.
void gendesc(const std::string &path, int32_t n, bool binary)
{
    if (exists(path))
        return;
    std::string out(binary ? "1\n" : "0\n");
    auto put = [&](int32_t v) {
        if (binary) {
            for (int i = 0; i < 4; i++)
                out += static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
        } else {
            out += std::to_string(v);
            out += '\n';
        }
    };
    auto field = [&](auto v) {
        if constexpr (!std::is_same_v<decltype(v), double>) {
            put(v);
        } else if (binary) {
            uint64_t bits;
            std::memcpy(&bits, &v, 8);
            for (int i = 0; i < 8; i++)
                out += static_cast<char>(bits >> (8 * i));
        } else {
            char s[32];
            out.append(s, std::to_chars(s, s + sizeof s, v).ptr) += '\n';
        }
    };
    const headvalues h{.d = 3, .n = n, .m = n, .c = 1.23, .maxlen = 16, .minklen = 1, .maxklen = 16,
                       .minchar = 97, .maxchar = 122, .loop = 1, .numiter = 5, .hasseed = 1, .seed = 4242};
#define HEADFIELD_PUT(name, type) field(h.name);
    HEADFIELDS(HEADFIELD_PUT)
#undef HEADFIELD_PUT
    rng r{7};
    for (int32_t i = 0; i < n; i++)
        put(static_cast<int32_t>(r.below(static_cast<uint32_t>(n))));
    for (int i = 0; i < 3 * 16 * 256; i++)
        put(static_cast<int32_t>(r.below(static_cast<uint32_t>(n))));
    std::ofstream(path, std::ios::binary) << out;
}

// The hard shapes of key lists.  count keys of length 0 to 3 over ten
// letters (a quarter empty); of length 0 to 40 over four letters; copies of
// one line; copies of one 4095-byte key whose groups at -m 128 fall.
void genshapes(const std::string &path, size_t count, int shape, uint64_t seed)
{
    if (exists(path))
        return;
    rng r{seed};
    std::string out, longkey;
    for (int p = 0; p < 4095; p++)
        longkey += static_cast<char>(200 - p / 128 % 60);
    for (size_t i = 0; i < count; i++) {
        if (shape == 0)
            for (uint32_t len = r.below(4); len > 0; len--)
                out += static_cast<char>('a' + r.below(10));
        else if (shape == 1)
            for (uint32_t len = r.below(41); len > 0; len--)
                out += "acgt"[r.below(4)];
        else if (shape == 2)
            out += "the same line";
        else
            out += longkey;
        out += '\n';
    }
    std::ofstream(path, std::ios::binary) << out;
}

// The bytes of the tables that hashout writes for a description: n values
// of g and d tables of maxlen rows of maxchar - minchar + 1 values, ints.
double tablebytes(const std::string &desc)
{
    std::ifstream f(desc);
    int binary;
    headvalues h{};
    f >> binary;
#define HEADFIELD_READ(name, type) f >> h.name;
    HEADFIELDS(HEADFIELD_READ)
#undef HEADFIELD_READ
    return 4.0 * static_cast<double>(h.n + static_cast<long>(h.d) * h.maxlen * (h.maxchar - h.minchar + 1));
}

// count distinct 4095-byte keys, all in one class at -m 128: every group
// holds the bytes of the same falling run, and each key swaps two bytes of
// one group, chosen by its number, or two pairs.
void genoneclass(const std::string &path, size_t count)
{
    if (exists(path))
        return;
    std::string base, out;
    for (int p = 0; p < 4095; p++)
        base += static_cast<char>(200 - p / 128 % 60 - p % 3);
    std::unordered_set<std::string> seen;
    rng r{41};
    while (seen.size() < count) {
        std::string key = base;
        for (int s = 0; s < 2; s++) {
            size_t j = r.below(128), a = j + 128 * r.below(31), b = j + 128 * r.below(31);
            std::swap(key[a], key[b]);
        }
        if (key != base && seen.insert(key).second) {
            out += key;
            out += '\n';
        }
    }
    std::ofstream(path, std::ios::binary) << out;
}

// The first count lines of from, each written twice in a row.
void gentwice(const std::string &path, const std::string &from, size_t count)
{
    if (exists(path))
        return;
    std::ifstream in(from, std::ios::binary);
    std::string out, line;
    for (size_t i = 0; i < count && std::getline(in, line); i++)
        out += line + "\n" + line + "\n";
    std::ofstream(path, std::ios::binary) << out;
}

// The first classes lines of from cycled to total lines, then the next tail
// lines of from once each.
void gencycled(const std::string &path, const std::string &from, size_t classes, size_t total, size_t tail)
{
    if (exists(path))
        return;
    std::ifstream in(from, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; lines.size() < classes + tail && std::getline(in, line);)
        lines.push_back(line + "\n");
    std::string out;
    for (size_t i = 0; i < total; i++)
        out += lines[i % classes];
    for (size_t i = classes; i < classes + tail; i++)
        out += lines[i];
    std::ofstream(path, std::ios::binary) << out;
}

}  // namespace

int main(int argc, char **argv)
{
    benchargs a = readargs(argc, argv, "bench");
    const std::string &bin = a.bin, &data = a.data;
    int runs = a.runs;
    mkdir(data.c_str(), 0755);
    std::string hashout = bin + "/hashout", keyclash = bin + "/keyclash", hashgen = bin + "/hashgen";
    std::string desc = data + "/desc4m.txt", descbin = data + "/desc4m.bin", small = data + "/desc4k.txt";
    std::string words = data + "/words1m", words10 = data + "/words10m", lead = data + "/lead1m";
    std::string dict = "/usr/share/dict/words";
    // Generated in a child: the peak memory that a child reports counts
    // what its parent held when it forked, so the parent stays small.
    std::fprintf(stderr, "bench: inputs in %s\n", data.c_str());
    pid_t gen = fork();
    if (gen == 0) {
        gendesc(desc, 4000000, false);
        gendesc(descbin, 4000000, true);
        gendesc(small, 4000, false);
        genwords(words, 1000000, 0, 11);
        genwords(words10, 10000000, 0, 12);
        genwords(lead, 1000000, 'q', 13);
        for (int shape = 0; shape < 3; shape++) {
            genshapes(data + "/shape" + std::to_string(shape) + "-1m", 1000000, shape, 20 + shape);
            genshapes(data + "/shape" + std::to_string(shape) + "-10m", 10000000, shape, 30 + shape);
        }
        genshapes(data + "/longcopies", 100000, 3, 0);
        genoneclass(data + "/oneclass", 100000);
        gentwice(data + "/twice5m", words10, 5000000);
        gencycled(data + "/cycled", words10, 87000, 10000000, 0);
        gencycled(data + "/cycledtail", words10, 87000, 10000000, 500);
        _exit(0);
    }
    int st;
    waitpid(gen, &st, 0);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
        return 2;

    std::string load = loadaverage();
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    std::printf("Machine: %ld cores, load average %s", cores, load.c_str());

    std::string longcopies = data + "/longcopies", oneclass = data + "/oneclass", copies = data + "/shape2-10m";
    std::vector<std::string> wc = {"wc", "-w", desc}, k16 = {keyclash, "-m", "16"}, k128 = {keyclash, "-m", "128"};
    auto uniqd = [](const std::string &path) {
        return std::vector<std::string>{"sh", "-c", "sort \"$0\" | uniq -d", path};
    };
    // The timings that the figures after the time table derive from.
    timing text, binary, small4k, oneclass129, twice, tail, g10, g32;
    timing at1m[4];  // keyclash at 1M keys, for its peak
    std::vector<timecase> cases = {
        {"hashout text, n=4M (ref: wc -w)", {hashout}, wc, desc, 0.35, &text},
        {"hashout binary, n=4M (ref: wc -w on the text)", {hashout}, wc, descbin, 0.25, &binary},
        {"", {hashout}, {}, small, {}, &small4k},  // its own pages: the peak on 4K values
        {"keyclash -m 16, 1M words (ref: sort | uniq -d)", k16, uniqd(words), words, 0.5, &at1m[0]},
        {"keyclash -m 4, 1M words (ref: sort | uniq -d)", {keyclash, "-m", "4"}, uniqd(words), words, 0.5, &at1m[1]},
        {"keyclash -m 1, 1M words (ref: sort | uniq -d)", {keyclash, "-m", "1"}, uniqd(words), words, 0.5, &at1m[2]},
        {"keyclash -m 32, 1M keys, one first byte (ref: same)", {keyclash, "-m", "32"}, uniqd(lead), lead, 0.5,
         &at1m[3]},
        {"keyclash -m 16, 10M words (ref: sort | uniq -d)", k16, uniqd(words10), words10, 0.5},
        // The hard shapes: long copies, copies of one line, and the growth and
        // memory of every shape.
        {"keyclash -m 128, 100k copies of a 4095-byte key", k128, uniqd(longcopies), longcopies, 1.0},
        {"keyclash -m 128, 100k 4095-byte keys, one class", k128, uniqd(oneclass), oneclass, 1.0},
        {"", k128, {keyclash, "-m", "129"}, oneclass, {}, &oneclass129},
        {"keyclash -m 16, 10M copies of one line", k16, uniqd(copies), copies, 0.5},
        // The growth rows run ours on the larger list against ours on the
        // smaller one, alternately.
        {.ours = k16, .ref = k16, .in = data + "/twice5m", .keep = &twice, .refin = words10},
        {.ours = k16, .ref = k16, .in = data + "/cycledtail", .keep = &tail, .refin = data + "/cycled"},
    };
    struct shape {
        const char *name, *m;
        std::string one, ten;
        timing growth;  // 10M against 1M
    } shapes[] = {
        {"short keys (0 to 3 bytes)", "4", data + "/shape0-1m", data + "/shape0-10m", {}},
        {"four letters, 0 to 40 bytes, -m 40", "40", data + "/shape1-1m", data + "/shape1-10m", {}},
        {"copies of one line", "16", data + "/shape2-1m", copies, {}},
        {"words", "16", words, words10, {}},
    };
    for (shape &sh : shapes)
        cases.push_back({.ours = {keyclash, "-m", sh.m}, .ref = {keyclash, "-m", sh.m}, .in = sh.ten,
                         .keep = &sh.growth, .refin = sh.one});

    // hashgen against the reference generators, on the same files.
    struct genfile {
        std::string name, path;
    };
    std::vector<genfile> genfiles = {{"1M words", words}};
    if (filesize(dict) > 0)
        genfiles.push_back({"the word list", dict});
    else
        cases.push_back({"(no " + dict + ": the word-list cases are left out; Debian package wamerican)"});
    bool haveref = !onpath("cmph").empty();
    if (!haveref)
        cases.push_back({"(no cmph: the reference generator cases are left out; Debian package libcmph-tools)"});
    // The reference's time turns on the luck of its random seed (a CHM
    // build at 1M words takes 2.4 to 4.4 s by the seed), so each sample
    // runs both generators with the seeds 1, 2 and 3, and a row gives a run's
    // mean.
    auto seeds = [](const std::string &cmd, const std::string &file, const std::string &arg) {
        return std::vector<std::string>{"sh", "-c", "for s in 1 2 3; do " + cmd + " || exit 2; done", file, arg};
    };
    for (const genfile &g : genfiles) {
        if (!haveref)
            break;
        std::vector<std::string> ours = seeds("\"$1\" -r $s < \"$0\" > /dev/null", g.path, hashgen);
        std::vector<std::string> refbdz = seeds("cmph -a bdz -g -s $s -m \"$1\" \"$0\"", g.path, data + "/bdz.mph");
        std::vector<std::string> refchm = seeds("cmph -a chm -g -s $s -m \"$1\" \"$0\"", g.path, data + "/chm.mph");
        cases.push_back({.label = "hashgen, " + g.name + " (ref: cmph -a bdz -g; seeds 1-3)", .ours = ours,
                         .ref = refbdz, .in = g.path, .goal = 0.5, .loops = 3});
        cases.push_back({.label = "hashgen, " + g.name + " (ref: cmph -a chm -g; seeds 1-3)", .ours = ours,
                         .ref = refchm, .in = g.path, .goal = 0.25, .loops = 3});
        // The reference takes one thread: ours with one too, beside it.
        if (g.path == words)
            cases.push_back({.label = "hashgen -j 1, " + g.name + " (ref: cmph bdz; seeds 1-3)",
                             .ours = seeds("\"$1\" -j 1 -r $s < \"$0\" > /dev/null", g.path, hashgen),
                             .ref = refbdz, .in = g.path, .loops = 3});
    }
    cases.push_back({.ours = {hashgen}, .ref = {hashgen}, .in = words10, .keep = &g10, .refin = words});
    // The build time of the two kinds of function, as the manual gives it.
    cases.push_back({"", {hashgen, "-d", "3"}, {hashgen, "-d", "2"}, words, {}, &g32});
    timehead(runs);
    timecases(cases, runs);

    // Ours against ours: CPU time (user and system), which the machine's
    // other work moves less than the wall clock.
    otherhead("Growth and memory: ours alone; times are CPU time (user + system).");
    long hashoutpeak = std::max(text.rsskb, binary.rsskb) - small4k.rsskb, peak = 0;
    std::printf("%-52s %10.1f %10s  %s\n", "hashout peak, 4M values less 4K values (KiB)",
                static_cast<double>(hashoutpeak), "1024.00", verdict(hashoutpeak <= 1024));
    for (const timing &k : at1m)
        peak = std::max(peak, k.rsskb);
    otherrow("keyclash peak at 1M keys (MiB)", peak / 1024.0, 80);
    for (const shape &sh : shapes) {
        otherrow(std::string("keyclash, ") + sh.name + ": 10M / 1M (time)", sh.growth.cpuratio, 12);
        for (const auto &[path, rsskb, keys] :
             {std::tuple{sh.one, sh.growth.refrsskb, 1e6}, std::tuple{sh.ten, sh.growth.rsskb, 1e7}})
            otherrow(std::string("keyclash, ") + sh.name + (keys > 1e6 ? ", 10M" : ", 1M") +
                         ": (peak - input) bytes a key",
                     (static_cast<double>(rsskb) * 1024.0 - static_cast<double>(filesize(path))) / keys, 32);
    }
    // The time a byte, at each maxlen, on the long copies: within twice the
    // best.
    std::vector<std::vector<std::string>> bym;
    for (const char *m : {"1", "4", "16", "64", "100", "128", "1000", "4095"})
        bym.push_back({keyclash, "-m", m});
    std::vector<double> tm = cpuinturn(bym, longcopies, runs);
    double best = *std::min_element(tm.begin(), tm.end()), worst = *std::max_element(tm.begin(), tm.end());
    otherrow("keyclash, long copies: slowest -m / fastest (1 to 4095)", worst / best, 2);
    otherrow("keyclash -m 16, 5M words twice / 10M words (time)", twice.cpuratio, 1.5);
    otherrow("keyclash -m 128, one class / -m 129 (time)", oneclass129.cpuratio, 1.5);
    // 87,000 classes cycled to 10M keys, with 500 new keys at the end
    // against none: the one table outgrown only there.
    otherrow("keyclash, 87k classes to 10M, +500 new / none (time)", tail.cpuratio, 1.3);
    otherrow("keyclash, 87k classes to 10M, +500 new / none (mem)",
             static_cast<double>(tail.rsskb) / static_cast<double>(tail.refrsskb), 1.3);
    otherrow("hashgen, 10M words / 1M words (time)", g10.cpuratio, 12);
    otherrow("hashgen -d 3 / -d 2, 1M words (time)", g32.cpuratio, 1.0);
    otherrow("hashgen peak at 10M words (bytes a key)", g10.rsskb * 1024.0 / 1e7, 64);
    std::printf("%-52s %10.2f %10s\n", "hashgen peak at 1M words (bytes a key)", g10.refrsskb * 1024.0 / 1e6, "");

    // The functions themselves: table bytes and lookup time, keys in random
    // order, the emitted C and the reference library's search both at -O2.
    std::printf("\nThe generated functions, %s keys in random order: table bytes a key, and lookup ns a key "
                "(the emitted C at -O2 and the reference library's search,\nin this process on the same keys, "
                "round after round in turn: the median of 21 rounds; the ratio the median of the rounds').\n",
                "1M");
    std::printf("%-30s %14s %14s\n", "function", "bytes/key", "lookup ns");
    wordlist w = shuffled(words);
    std::vector<contender> fns;
    std::vector<double> bytes;
    for (const char *d : {"3", "2"}) {
        std::string dsc = data + "/gen" + d + ".desc", c = data + "/gen" + d + ".c", so = data + "/gen" + d + ".so";
        runone({hashgen, "-d", d, "-r", "1"}, words, dsc);
        runone({hashout, "-s"}, dsc, c);
        hashfn h = loademitted(c, so);
        if (!h) {
            std::fprintf(stderr, "bench: %s: cannot compile or load the emitted C\n", c.c_str());
            return 2;
        }
        fns.push_back(single(std::string("hashgen -d ") + d, w, [h](const void *key, size_t) {
            return h(static_cast<const unsigned char *>(key));
        }));
        bytes.push_back(tablebytes(dsc) / 1e6);
    }
    std::vector<refmph *> refs;
    if (haveref && !havemph())
        std::printf("(no cmph.h or no cmph library at build time: the reference's lookups are left out; Debian "
                    "package libcmph-dev)\n");
    for (const char *alg : {"chm", "bdz"}) {
        std::string mph = data + "/" + alg + ".mph";
        if (!haveref || !havemph())
            break;
        runone({"cmph", "-a", alg, "-g", "-s", "1", "-m", mph, words}, words);
        refmph *m = loadmph(mph);
        if (!m) {
            std::fprintf(stderr, "bench: %s: the reference library cannot load it\n", mph.c_str());
            return 2;
        }
        refs.push_back(m);
        fns.push_back(single(std::string("cmph -a ") + alg + " (mph file)", w, [m](const void *key, size_t len) {
            return static_cast<int>(searchmph(m, key, len));
        }));
        bytes.push_back(static_cast<double>(filesize(mph)) / 1e6);
    }
    race(fns, w.key.size(), w.key.size(), 21);
    for (size_t i = 0; i < fns.size(); i++)
        std::printf("%-30s %14.2f %14.1f\n", fns[i].name.c_str(), bytes[i], median(fns[i]));
    if (fns.size() > 2) {
        otherhead("Lookup against the reference.");
        otherrow("hashgen -d 3 lookup / cmph chm lookup", ratio(fns[0], fns[2]), 1.0);
    }
    for (refmph *m : refs)
        freemph(m);

    std::string after = loadaverage();
    std::printf("\n%d of %d goals met; load average now %s", goalcount() - missedcount(), goalcount(), after.c_str());
    if (missedcount() > 0 && std::atof(after.c_str()) > 0.5 * static_cast<double>(cores))
        std::printf("The machine was busy: a missed time goal here says little about the programs; run again "
                    "when it is idle.\n");
    return missedcount() > 0 ? 1 : 0;
}
