// Benchmark of hashgen's recogniser against the reference keyword
// generator's in_word_set (gperf --readonly-tables --compare-lengths), side
// by side: the same driver for both, tokens by pointer and length, pinned
// to one core, the fewest nanoseconds a lookup over rounds that alternate
// between the two.  Also the lookup against the emitted function alone on
// 1M keys, the build time and object size of both, and lookups with two
// and three tables by the size of the set, for the default d.
//
//   recogbench [--bin DIR] [--data DIR] [--runs N] [--src DIR]
//
// Exits 1 when a goal is missed, 2 when something cannot be built or run.

#include "measure.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include <sys/stat.h>

namespace {

std::string bin = "build-release", data = "build-release/bench-data", src = ".";
int runs = 5;
std::string pin;  // the taskset prefix, or empty

void must(const std::string &cmd)
{
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "recogbench: failed: %s\n", cmd.c_str());
        std::exit(2);
    }
}

double seconds(const std::string &cmd)
{
    auto t = std::chrono::steady_clock::now();
    must(cmd);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The fewest seconds of runs of cmd.
double fastest(const std::string &cmd)
{
    double best = 1e30;
    for (int i = 0; i < runs; i++)
        best = std::min(best, seconds(cmd));
    return best;
}

std::vector<std::string> readlines(const std::string &path)
{
    std::vector<std::string> v;
    std::string text = capture("cat '" + path + "'");
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = std::min(text.find('\n', at), text.size());
        v.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return v;
}

void writelines(const std::string &path, const std::vector<std::string> &v)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "recogbench: cannot write %s\n", path.c_str());
        std::exit(2);
    }
    for (const auto &s : v) {
        std::fwrite(s.data(), 1, s.size(), f);
        std::fputc('\n', f);
    }
    std::fclose(f);
}

void shuffle(std::vector<std::string> &v, rng &r)
{
    for (size_t i = v.size(); i > 1; i--)
        std::swap(v[i - 1], v[r.below(static_cast<uint32_t>(i))]);
}

std::string lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Keys in shuffled order, repeated to count tokens; under fold each token
// in a random case.
std::vector<std::string> hits(const std::vector<std::string> &keys, size_t count, bool fold, rng &r)
{
    std::vector<std::string> v;
    while (v.size() < count) {
        std::vector<std::string> k = keys;
        shuffle(k, r);
        for (auto &s : k) {
            if (fold)
                for (char &c : s)
                    if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && r.below(2))
                        c = static_cast<char>(c ^ 0x20);
            v.push_back(s);
        }
    }
    v.resize(count);
    return v;
}

// Half keys, half not: random strings of the keys' lengths and letters,
// and keys with one byte changed.
std::vector<std::string> mixed(const std::vector<std::string> &keys, size_t count, bool fold, rng &r)
{
    std::unordered_set<std::string> set;
    size_t lo = 1000, hi = 0;
    std::string letters;
    for (const auto &k : keys) {
        set.insert(fold ? lower(k) : k);
        lo = std::min(lo, k.size());
        hi = std::max(hi, k.size());
        letters += k;
    }
    std::vector<std::string> v = hits(keys, count / 2, fold, r);
    while (v.size() < count) {
        std::string s;
        if (v.size() % 2) {
            for (size_t n = lo + r.below(static_cast<uint32_t>(hi - lo + 1)); n > 0; n--)
                s += letters[r.below(static_cast<uint32_t>(letters.size()))];
        } else {
            s = keys[r.below(static_cast<uint32_t>(keys.size()))];
            if (s.empty())
                continue;
            s[r.below(static_cast<uint32_t>(s.size()))] = letters[r.below(static_cast<uint32_t>(letters.size()))];
        }
        if (!set.count(fold ? lower(s) : s))
            v.push_back(s);
    }
    shuffle(v, r);
    return v;
}

std::vector<std::string> randomwords(size_t count, rng &r)
{
    std::unordered_set<std::string> seen;
    std::vector<std::string> v;
    while (v.size() < count) {
        std::string w;
        for (uint32_t n = 4 + r.below(13); n > 0; n--)
            w += static_cast<char>('a' + r.below(26));
        if (seen.insert(w).second)
            v.push_back(w);
    }
    return v;
}

long objsize(const std::string &obj)
{
    // text + data + bss, as size(1) adds them.
    std::string out = capture("size '" + obj + "' | tail -1");
    long a = 0, b = 0, c = 0;
    return std::sscanf(out.c_str(), "%ld %ld %ld", &a, &b, &c) == 3 ? a + b + c : -1;
}

// The fewest ns a lookup that exe gives on stream, repeat passes a round.
double lookupns(const std::string &exe, const std::string &stream, int repeat, const char *order = "")
{
    std::string out = capture(pin + exe + " " + stream + " 3 " + std::to_string(repeat) + " " + order);
    return std::atof(out.c_str());
}

// A pair built into one driver (ours and the reference, the recogniser
// and the function alone, two recognisers), 11 rounds of each in turn,
// repeat passes a round: the fewest ns a lookup of each, and the median of
// the rounds' ratios.
struct pairfigures {
    double first, second, ratio;
};
pairfigures pairns(const std::string &exe, const std::string &stream, int repeat, const char *order)
{
    std::string out = capture(pin + exe + " " + stream + " 11 " + std::to_string(repeat) + " " + order);
    pairfigures p{0, 0, 0};
    unsigned long k1, k2;
    if (std::sscanf(out.c_str(), "%lf %lu %lf %lu %lf", &p.first, &k1, &p.second, &k2, &p.ratio) != 5 || k1 != k2) {
        std::fprintf(stderr, "recogbench: %s: no figures of a pair, or two counts of tokens found\n", exe.c_str());
        std::exit(2);
    }
    return p;
}

struct built {
    std::string exe;
    double buildsec;
    long size;
    std::string fn;  // ours: the emitted function alone (hashout -s), on NUL-ended tokens
};

const char *cflags = "cc -O2 -w";

// hashgen's recogniser of the keys in dir, prefix its names', compiled
// to dir/kw.o: the fewest seconds of its build and the object's size.
built recogniser(const std::string &dir, const std::string &keys, const std::string &args,
                 const std::string &prefix)
{
    must("mkdir -p '" + dir + "'");
    std::string gen = bin + "/hashgen " + args + " -K " + prefix + " -R " + dir + "/kw.c < " + keys + " | " + bin +
                      "/hashout > " + dir + "/kw_hash.c";
    built b{"", fastest(gen), 0, ""};
    must(std::string(cflags) + " -c -o " + dir + "/kw.o " + dir + "/kw.c");
    b.size = objsize(dir + "/kw.o");
    return b;
}

// The recogniser (kw_) of the keys in dir, the driver on it, and the
// emitted function alone in its driver.
built ours(const std::string &dir, const std::string &keys, const std::string &args)
{
    built b = recogniser(dir, keys, args, "kw_");
    b.exe = dir + "/ours";
    b.fn = dir + "/fn";
    must(bin + "/hashgen " + args + " < " + keys + " | " + bin + "/hashout -s > " + dir + "/fn.c");
    must(std::string(cflags) + " -DHASH -o " + b.fn + " " + src + "/bench/recogdriver.c " + dir + "/fn.c");
    must(std::string(cflags) + " -DOURS '-DHEADER=\"kw.h\"' -DLOOKUP=kw_lookup -I " + dir + " -o " + b.exe + " " +
         src + "/bench/recogdriver.c " + dir + "/kw.o");
    return b;
}

// The reference's recogniser of the keys in dir, and the driver of ours,
// which ours() built there, and it as a pair.
built reference(const std::string &dir, const std::vector<std::string> &keys, bool fold)
{
    std::string input = dir + "/kw.gperf";
    std::vector<std::string> v = {"%{", "#include <string.h>", "%}", "%%"};
    v.insert(v.end(), keys.begin(), keys.end());
    writelines(input, v);
    std::string gen = std::string("gperf --readonly-tables --compare-lengths ") + (fold ? "--ignore-case " : "") +
                      input + " > " + dir + "/gp.c";
    built b{dir + "/pair", fastest(gen), 0, ""};
    must(std::string(cflags) + " -c -o " + dir + "/gp.o " + dir + "/gp.c");
    b.size = objsize(dir + "/gp.o");
    must(std::string(cflags) + " -DOURS '-DHEADER=\"kw.h\"' -DLOOKUP=kw_lookup -DGPERF -I " + dir + " -o " + b.exe +
         " " + src + "/bench/recogdriver.c " + dir + "/kw.o " + dir + "/gp.o");
    return b;
}

void usage(FILE *f)
{
    std::fprintf(f, "usage: recogbench [--bin DIR] [--data DIR] [--runs N] [--src DIR]\n"
                    "  --bin DIR   the built programs (build-release)\n"
                    "  --data DIR  where the inputs and builds go (build-release/bench-data)\n"
                    "  --runs N    alternating rounds a case, at least 3 (5)\n"
                    "  --src DIR   the source tree (.)\n");
}

}  // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    for (int i = 1; i < argc; i++) {
        std::string o = argv[i];
        if (o == "--help" || o == "-h") {
            usage(stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            usage(stderr);
            return 2;
        }
        if (o == "--bin")
            bin = argv[++i];
        else if (o == "--data")
            data = argv[++i];
        else if (o == "--src")
            src = argv[++i];
        else if (o == "--runs" && std::atoi(argv[i + 1]) >= 3)
            runs = std::atoi(argv[++i]);
        else {
            usage(stderr);
            return 2;
        }
    }
    data += "/recog";
    must("mkdir -p '" + data + "'");
    bool havegperf = std::system("gperf --version > /dev/null 2>&1") == 0;
    long cores = std::atol(capture("nproc").c_str());
    if (std::system("taskset -c 0 true > /dev/null 2>&1") == 0)
        pin = "taskset -c " + std::to_string(cores > 1 ? cores - 1 : 0) + " ";
    std::printf("\nThe recogniser%s: ns a lookup, tokens by pointer and length; ours and the reference in one "
                "process, on the same\ntokens in the same memory, 11 rounds of 3M lookups each in turn, %d runs: "
                "ns the fewest of the rounds, the ratio the\nfewest over the fewest; fn ns the fewest of 3 rounds of 10M "
                "lookups a run.\n",
                pin.empty() ? " (not pinned: no taskset)" : (" (pinned: " + pin + ")").c_str(), runs);
    if (!havegperf)
        std::printf("gperf is missing (Debian package gperf): the comparisons are left out.\n");

    struct set {
        const char *name, *path;
        bool fold;
    } sets[] = {
        {"C keywords", "examples/keywords.txt", false},
        {"C++ keywords", "bench/keys/cxx.txt", false},
        {"HTTP header names", "bench/keys/http.txt", false},
        {"SQL keywords, -I", "bench/keys/sql.txt", true},
    };
    rng r{2026};
    const size_t stream = 1000000;
    const int repeat = 10, pairrepeat = 3;
    std::printf("fn ns: hashout -s's function alone on the same tokens, NUL-ended (under -I, not folded).\n");
    std::printf("%-22s %-6s %9s %9s %7s %7s  %-7s %7s %10s %10s %9s %9s\n", "set", "stream", "ours ns", "ref ns",
                "ratio", "goal <=", "result", "fn ns", "ours ms", "ref ms", "ours B", "ref B");
    for (const set &s : sets) {
        std::string keys = src + "/" + s.path, dir = data + "/" + s.name;
        std::replace(dir.begin(), dir.end(), ' ', '_');
        std::vector<std::string> k = readlines(keys);
        built a = ours(dir, keys, s.fold ? "-I" : "");
        built b = havegperf ? reference(dir, k, s.fold) : built{};
        struct {
            const char *what;
            std::vector<std::string> tokens;
            double goal;
        } streams[] = {{"hits", hits(k, stream, s.fold, r), 1.5}, {"mixed", mixed(k, stream, s.fold, r), 1.25}};
        for (auto &st : streams) {
            std::string path = dir + "/" + st.what + ".txt";
            writelines(path, st.tokens);
            // The ratio of the fewest: the two take their rounds in turn in one
            // process, and over six runs of the bench it kept within 13% of
            // its median, where the median of the rounds' ratios strayed 22%.
            double ns = 1e30, ref = 1e30, fn = 1e30;
            for (int i = 0; i < runs; i++) {
                if (havegperf) {
                    pairfigures p = pairns(b.exe, path, pairrepeat, "");
                    ns = std::min(ns, p.first);
                    ref = std::min(ref, p.second);
                } else {
                    ns = std::min(ns, lookupns(a.exe, path, repeat));
                }
                fn = std::min(fn, lookupns(a.fn, path, repeat));
            }
            if (havegperf)
                std::printf("%-22s %-6s %9.2f %9.2f %7.2f %7.2f  %-7s %7.2f %10.2f %10.2f %9ld %9ld\n", s.name, st.what,
                            ns, ref, ns / ref, st.goal, verdict(ns / ref <= st.goal), fn,
                            a.buildsec * 1e3, b.buildsec * 1e3, a.size, b.size);
            else
                std::printf("%-22s %-6s %9.2f %9s %7s %7s  %-7s %7.2f %10.2f %10s %9ld %9s\n", s.name, st.what, ns, "-",
                            "-", "-", "-", fn, a.buildsec * 1e3, "-", a.size, "-");
        }
    }

    // 1M keys in random order: the lookup with its membership check
    // against the emitted function alone, in one process, their rounds in
    // turn on the same NUL-ended tokens in the same memory: the key text in
    // list order, visited in a random order, as the main bench times the
    // function; and, for comparison, the same keys as a shuffled stream
    // read in order.  Each ratio the median over the runs of each run's
    // median ratio of its rounds: the stream's fewest over its fewest moved
    // from 5.5 to 7.4 between runs.
    {
        std::string dir = data + "/million", keys = dir + "/keys.txt";
        must("mkdir -p '" + dir + "'");
        std::vector<std::string> w = randomwords(1000000, r);
        writelines(keys, w);
        built a = ours(dir, keys, "");
        std::string pair = dir + "/pair";
        must(std::string(cflags) + " -DOURS -DHASH '-DHEADER=\"kw.h\"' -DLOOKUP=kw_lookup -I " + dir + " -o " + pair +
             " " + src + "/bench/recogdriver.c " + dir + "/kw.o " + dir + "/kw_hash.c");
        shuffle(w, r);
        std::string path = dir + "/shuffled.txt";
        writelines(path, w);
        double ns = 1e30, fn = 1e30, sns = 1e30, sfn = 1e30;
        std::vector<double> ratios, sratios;
        for (int i = 0; i < runs; i++) {
            pairfigures p = pairns(pair, keys, 1, "random"), q = pairns(pair, path, 1, "");
            ns = std::min(ns, p.first);
            fn = std::min(fn, p.second);
            ratios.push_back(p.ratio);
            sns = std::min(sns, q.first);
            sfn = std::min(sfn, q.second);
            sratios.push_back(q.ratio);
        }
        otherhead("1M random keys, ns a lookup (the fewest of the rounds): keys visited in random order, and a "
                  "shuffled stream in\norder; a ratio is the median over the runs of each run's median ratio of its "
                  "rounds.");
        std::printf("%-52s %10.2f\n%-52s %10.2f\n", "kw_lookup (membership included), random order", ns,
                    "hash alone, random order", fn);
        otherrow("kw_lookup / hash alone, random order", median(ratios), 2);
        std::printf("%-52s %10.2f\n%-52s %10.2f\n%-52s %10.2f\n", "kw_lookup, stream", sns, "hash alone, stream",
                    sfn, "kw_lookup / hash alone, stream", median(sratios));
        std::printf("%-52s %10.2f\n%-52s %10ld\n", "hashgen -R and hashout, 1M keys (s)", a.buildsec,
                    "kw_lookup's object (bytes)", a.size);
    }

    // Two tables or three, by the size of the set: hits, keys shuffled.
    {
        std::printf("\nTwo tables or three: ns a lookup on hits, keys in random order, the two in one process as "
                    "ours and the reference\nabove (the fewest of the rounds; the ratio the median over %d runs of "
                    "each run's median).\n", runs);
        std::printf("%-22s %9s %9s %9s\n", "keys", "-d 2", "-d 3", "2 / 3");
        for (size_t count : {44, 300, 1000, 3000, 10000, 100000}) {
            std::string dir = data + "/d" + std::to_string(count), keys = dir + "/keys.txt";
            must("mkdir -p '" + dir + "'");
            std::vector<std::string> w = count == 44 ? readlines(src + "/examples/keywords.txt") : randomwords(count, r);
            writelines(keys, w);
            std::string path = dir + "/hits.txt";
            writelines(path, hits(w, std::max<size_t>(count, stream), false, r));
            // Two recognisers of their own names in one driver.
            recogniser(dir + "/2", keys, "-d 2", "kw2_");
            recogniser(dir + "/3", keys, "-d 3", "kw3_");
            std::string pair = dir + "/pair";
            must(std::string(cflags) + " -DOURS '-DHEADER=\"" + dir + "/2/kw.h\"' -DLOOKUP=kw2_lookup '-DHEADER2=\"" +
                 dir + "/3/kw.h\"' -DLOOKUP2=kw3_lookup -I . -o " + pair + " " + src + "/bench/recogdriver.c " + dir +
                 "/2/kw.o " + dir + "/3/kw.o");
            double ns[2] = {1e30, 1e30};
            std::vector<double> ratios;
            for (int i = 0; i < runs; i++) {
                pairfigures p = pairns(pair, path, pairrepeat, "");
                ns[0] = std::min(ns[0], p.first);
                ns[1] = std::min(ns[1], p.second);
                ratios.push_back(p.ratio);
            }
            std::printf("%-22zu %9.2f %9.2f %9.2f\n", count, ns[0], ns[1], median(ratios));
        }
    }

    std::printf("\nrecogbench: %d of %d goals met\n", goalcount() - missedcount(), goalcount());
    return missedcount() > 0 ? 1 : 0;
}
