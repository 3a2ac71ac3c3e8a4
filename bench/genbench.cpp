// Benchmark: hashgen on the key sets that are hard for it.  Its choice of
// maxlen against a run given that maxlen (ten-letter permutations, long
// anagram pairs that conflict at every maxlen below their length), two
// tables on keys of regular shape (tries over seeds, time against three
// tables), 10,000,000 keys against 1,000,000, and a list of copies of one
// line against keyclash.  Exits 1 when a goal is missed.
//
//   genbench [--bin DIR] [--data DIR] [--runs N] [--src DIR]

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "measure.h"
#include "verbose.h"

namespace {

void save(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Every arrangement of ten letters, in order: 3,628,800 keys in one class.
void genpermutations(const std::string &path)
{
    if (exists(path))
        return;
    std::string s = "abcdefghij", out;
    do
        out += s + "\n";
    while (std::next_permutation(s.begin(), s.end()));
    save(path, out);
}

// For each k below 4000, a random key of 4000 letters and the same key
// with two letters k apart swapped: the pair conflicts at the divisors of
// k, so some pair conflicts at every maxlen below 4000.
void genlongpairs(const std::string &path)
{
    if (exists(path))
        return;
    rng r{41};
    std::string out;
    for (uint32_t k = 1; k < 4000; k++) {
        std::string a(4000, 'a');
        for (char &c : a)
            c = static_cast<char>('a' + r.below(26));
        uint32_t at = r.below(4000 - k);
        while (a[at] == a[at + k])
            a[at + k] = static_cast<char>('a' + r.below(26));
        std::string b = a;
        std::swap(b[at], b[at + k]);
        out += a + "\n" + b + "\n";
    }
    save(path, out);
}

// Every string of len letters over alphabet, in order.
void genall(const std::string &path, const std::string &alphabet, int len)
{
    if (exists(path))
        return;
    std::string out, s(static_cast<size_t>(len), alphabet[0]);
    for (;;) {
        out += s + "\n";
        int i = len - 1;
        for (; i >= 0 && s[static_cast<size_t>(i)] == alphabet.back(); i--)
            s[static_cast<size_t>(i)] = alphabet[0];
        if (i < 0)
            break;
        s[static_cast<size_t>(i)] = alphabet[alphabet.find(s[static_cast<size_t>(i)]) + 1];
    }
    save(path, out);
}

void gennumbers(const std::string &path, int most)
{
    if (exists(path))
        return;
    std::string out;
    for (int i = 0; i <= most; i++)
        out += std::to_string(i) + "\n";
    save(path, out);
}

// The tries that hashgen -v reports.
int hashgentries(const std::string &hashgen, const std::vector<std::string> &args, const std::string &in)
{
    std::vector<std::string> argv = {hashgen};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("-v");
    std::string errfile = in + ".v";
    spawn(argv, in, "/dev/null", errfile);
    std::ifstream f(errfile);
    std::string err((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return triesof(err);
}

}  // namespace

int main(int argc, char **argv)
{
    benchargs a = readargs(argc, argv, "genbench");
    std::string hashgen = a.bin + "/hashgen", keyclash = a.bin + "/keyclash", d = a.data;
    std::string perms = d + "/permutations", pairs = d + "/longpairs", bin20 = d + "/binary20",
                bin22 = d + "/binary22", acgt = d + "/acgt10", numbers = d + "/numbers";
    std::string words = d + "/words1m", words10 = d + "/words10m", copies = d + "/shape2-10m";
    for (const std::string &p : {words, words10, copies})
        if (!exists(p)) {
            std::fprintf(stderr, "genbench: %s is missing: bench makes it\n", p.c_str());
            return 2;
        }
    std::fprintf(stderr, "genbench: inputs in %s\n", d.c_str());
    genpermutations(perms);
    genlongpairs(pairs);
    genall(bin20, "01", 20);
    genall(bin22, "01", 22);
    genall(acgt, "acgt", 10);
    gennumbers(numbers, 1000000);

    struct shape {
        const char *name;
        std::string path;
        int seeds, runs;
    } shapes[] = {
        // A run of the smaller sets takes some 0.4 s, and their ratio moved by
        // a sixth between runs of seven samples: three times as many; the
        // 22-bit strings, 2 s a run, take three.
        {"20-bit binary strings", bin20, 9, 3 * a.runs},
        {"22-bit binary strings", bin22, 3, 3},
        {"10-letter acgt strings", acgt, 9, 3 * a.runs},
        {"numbers 0 to 1000000", numbers, 9, 3 * a.runs},
    };
    timing g10, rep;
    std::vector<timecase> cases = {
        // Runs of 0.4 to 1 s on up to eight threads, whose ratio moved by a fifth
        // between runs of seven samples: three times as many.
        {.label = "hashgen, 10-letter permutations (ref: -m 10)", .ours = {hashgen, "-r", "1"},
         .ref = {hashgen, "-r", "1", "-m", "10"}, .in = perms, .goal = 1.5, .runs = 3 * a.runs},
        {.label = "hashgen, long anagram pairs (ref: -m 4000)", .ours = {hashgen, "-r", "1"},
         .ref = {hashgen, "-r", "1", "-m", "4000"}, .in = pairs, .goal = 1.5, .runs = 3 * a.runs},
    };
    for (const shape &s : shapes)
        cases.push_back({.label = std::string("hashgen -d 2, ") + s.name + " (ref: -d 3)",
                         .ours = {hashgen, "-d", "2", "-r", "1"}, .ref = {hashgen, "-d", "3", "-r", "1"},
                         .in = s.path, .goal = 3.0, .runs = s.runs, .minsec = 0});
    cases.push_back({.ours = {hashgen}, .ref = {hashgen}, .in = words10, .keep = &g10, .refin = words});
    cases.push_back({"hashgen, 10M copies of one line (ref: keyclash)", {hashgen}, {keyclash, "-m", "16"}, copies,
                     1.0, &rep});
    timehead(a.runs);
    std::printf("hashgen's choice of maxlen against a run given that maxlen (ref), and two tables against three:\n");
    timecases(cases, a.runs);

    otherhead("hashgen: tries of two tables (median over seeds), growth (CPU time, user + system) and memory.");
    for (const shape &s : shapes) {
        std::vector<double> tries;
        for (int seed = 1; seed <= s.seeds; seed++)
            tries.push_back(hashgentries(hashgen, {"-d", "2", "-r", std::to_string(seed)}, s.path));
        otherrow(std::string("hashgen -d 2, ") + s.name + ": tries", median(tries), 5);
    }
    otherrow("hashgen, 10M words / 1M words, no -m (time)", g10.cpuratio, 12);
    otherrow("hashgen peak at 10M words (bytes a key)", static_cast<double>(g10.rsskb) * 1024.0 / 1e7, 52);
    // The same memory as keyclash's: the key set and the check, but for the
    // program's own few pages, at most 1 MiB.  A ratio: the difference, some
    // 100 KB, moves by as much from run to run.
    double kcpeak = static_cast<double>(rep.refrsskb), most = 1 + 1024 / kcpeak;
    double peaks = static_cast<double>(rep.rsskb) / kcpeak;
    std::printf("%-52s %10.4f %10.4f  %s\n", "hashgen peak / keyclash's, 10M copies", peaks, most,
                verdict(peaks <= most));
    std::printf("\n%d of %d goals met\n", goalcount() - missedcount(), goalcount());
    return missedcount() > 0;
}
