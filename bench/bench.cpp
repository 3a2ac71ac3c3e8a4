// Benchmark: hashout and keyclash against reference commands on the same
// inputs, run alternately, with medians, their ratio and peak memory.
//
//   bench [--bin DIR] [--data DIR] [--runs N]
//
// DIR of --bin holds the built hashout and keyclash; --data is where the
// inputs are generated (once; they are deterministic).  Exits 1 when a goal
// is missed.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <fcntl.h>
#include <unordered_set>
#include <vector>

namespace {

// A fixed generator, so that the inputs are the same everywhere.
struct rng {
    uint64_t s;
    uint64_t next()
    {
        s += 0x9e3779b97f4a7c15u;
        uint64_t z = s;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
};

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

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
    put(3);
    put(n);
    put(n);
    if (binary) {
        double c = 1.23;
        uint64_t bits;
        std::memcpy(&bits, &c, 8);
        for (int i = 0; i < 8; i++)
            out += static_cast<char>(bits >> (8 * i));
    } else {
        out += "1.23\n";
    }
    for (int32_t v : {16, 1, 16, 97, 122, 1, 5, 1, 4242})
        put(v);
    rng r{7};
    for (int32_t i = 0; i < n; i++)
        put(static_cast<int32_t>(r.below(static_cast<uint32_t>(n))));
    for (int i = 0; i < 3 * 16 * 256; i++)
        put(static_cast<int32_t>(r.below(static_cast<uint32_t>(n))));
    std::ofstream(path, std::ios::binary) << out;
}

// count distinct words of lowercase letters, lengths 4 to 16, after a fixed
// first byte when lead is not 0.
void genwords(const std::string &path, size_t count, char lead, uint64_t seed)
{
    if (exists(path))
        return;
    rng r{seed};
    std::unordered_set<std::string> seen;
    seen.reserve(count);
    std::string out, w;
    while (seen.size() < count) {
        w.clear();
        if (lead)
            w += lead;
        for (uint32_t len = 4 + r.below(13); w.size() < len;)
            w += static_cast<char>('a' + r.below(26));
        if (seen.insert(w).second) {
            out += w;
            out += '\n';
        }
    }
    std::ofstream(path, std::ios::binary) << out;
}

struct sample {
    double seconds;
    long maxrsskb;
};

// Runs argv with standard input from in and both outputs to /dev/null.
sample runone(const std::vector<std::string> &argv, const std::string &in)
{
    timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    pid_t pid = fork();
    if (pid == 0) {
        int i = open(in.c_str(), O_RDONLY), o = open("/dev/null", O_WRONLY);
        dup2(i, 0);
        dup2(o, 1);
        dup2(o, 2);
        setenv("LC_ALL", "C", 1);
        std::vector<char *> a;
        for (const auto &s : argv)
            a.push_back(const_cast<char *>(s.c_str()));
        a.push_back(nullptr);
        execvp(a[0], a.data());
        _exit(127);
    }
    int st;
    struct rusage ru;
    wait4(pid, &st, 0, &ru);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    if (!WIFEXITED(st) || WEXITSTATUS(st) > 1) {
        std::fprintf(stderr, "bench: %s failed\n", argv[0].c_str());
        std::exit(2);
    }
    return {static_cast<double>(t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9, ru.ru_maxrss};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct timing {
    double ours, ref;
    long rsskb;
};

// Runs ours and ref alternately, runs times each.
timing compare(const std::vector<std::string> &ours, const std::vector<std::string> &ref,
               const std::string &in, int runs)
{
    std::vector<double> a, b;
    long rss = 0;
    runone(ours, in);  // warm the page cache
    for (int i = 0; i < runs; i++) {
        sample s = runone(ours, in);
        a.push_back(s.seconds);
        rss = std::max(rss, s.maxrsskb);
        b.push_back(runone(ref, in).seconds);
    }
    return {median(a), median(b), rss};
}

bool allmet = true;

void row(const char *what, const timing &t, double goal)
{
    double ratio = t.ours / t.ref;
    bool ok = ratio <= goal;
    allmet = allmet && ok;
    std::printf("%-44s %9.1f %9.1f %7.3f %6.2f %9.1f  %s\n", what, t.ours * 1e3, t.ref * 1e3, ratio,
                goal, t.rsskb / 1024.0, ok ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char **argv)
{
    std::string bin = "build-release", data = "build-release/bench-data";
    int runs = 7;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string o = argv[i];
        if (o == "--bin")
            bin = argv[i + 1];
        else if (o == "--data")
            data = argv[i + 1];
        else if (o == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    mkdir(data.c_str(), 0755);
    std::string hashout = bin + "/hashout", keyclash = bin + "/keyclash";
    std::string desc = data + "/desc4m.txt", descbin = data + "/desc4m.bin", small = data + "/desc4k.txt";
    std::string words = data + "/words1m", words10 = data + "/words10m", lead = data + "/lead1m";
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
        _exit(0);
    }
    int st;
    waitpid(gen, &st, 0);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
        return 2;

    std::vector<std::string> wc = {"wc", "-w", desc};
    std::vector<std::string> sortuniq = {"sh", "-c", "sort \"$0\" | uniq -d"};
    std::printf("%-44s %9s %9s %7s %6s %9s\n", "case", "ours ms", "ref ms", "ratio", "goal",
                "peak MiB");

    timing t = compare({hashout}, wc, desc, runs);
    row("hashout text, n=4M (ref: wc -w)", t, 0.35);
    timing tb = compare({hashout}, wc, descbin, runs);
    row("hashout binary, n=4M (ref: wc -w on text)", tb, 0.25);
    timing ts = compare({hashout}, wc, small, runs);
    long flat = std::max(t.rsskb, tb.rsskb) - ts.rsskb;
    std::printf("%-44s %9.1f %9.1f %7s %6s %9s  %s\n", "hashout peak: 4M values less 4K values (KiB)",
                static_cast<double>(flat), 1024.0, "", "", "", flat <= 1024 ? "met" : "MISSED");
    allmet = allmet && flat <= 1024;

    long peak = 0;
    double m16 = 0;
    for (const char *m : {"16", "4", "1"}) {
        std::vector<std::string> su = sortuniq;
        su.push_back(words);
        timing k = compare({keyclash, "-m", m}, su, words, runs);
        peak = std::max(peak, k.rsskb);
        if (std::strcmp(m, "16") == 0)
            m16 = k.ours;
        row(("keyclash -m " + std::string(m) + ", 1M words (ref: sort | uniq -d)").c_str(), k, 0.5);
    }
    std::vector<std::string> su = sortuniq;
    su.push_back(lead);
    timing k = compare({keyclash, "-m", "32"}, su, lead, runs);
    peak = std::max(peak, k.rsskb);
    row("keyclash -m 32, 1M keys, one first byte", k, 0.5);
    std::printf("%-44s %9.1f %9.1f %7s %6s %9s  %s\n", "keyclash peak at 1M keys (MiB)", peak / 1024.0,
                80.0, "", "", "", peak <= 80 * 1024 ? "met" : "MISSED");
    allmet = allmet && peak <= 80 * 1024;

    su = sortuniq;
    su.push_back(words10);
    timing k10 = compare({keyclash, "-m", "16"}, su, words10, std::max(1, runs / 2));
    row("keyclash -m 16, 10M words (ref: sort | uniq -d)", k10, 0.5);
    double growth = k10.ours / m16;
    std::printf("%-44s %9.1f %9.1f %7.2f %6.2f %9s  %s\n", "keyclash growth 1M to 10M at -m 16", k10.ours * 1e3,
                m16 * 1e3, growth, 12.0, "", growth <= 12 ? "met" : "MISSED");
    allmet = allmet && growth <= 12;
    return allmet ? 0 : 1;
}
