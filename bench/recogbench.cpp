// Benchmark of hashgen's recogniser (hashgen -R) against gperf's
// in_word_set, side by side: both compiled at -O2 into one driver, tokens
// by pointer and length in the same memory, pinned to one core, rounds
// taken in turn, the median nanoseconds a lookup of each.  On each key set
// gperf is given its best variant on hits; then hits, the words of C
// headers and near misses, the generation time and the object size, and
// hashgen's generation time on many keys.
//
//   recogbench [--bin DIR] [--data DIR] [--runs N] [--src DIR]
//
// Exits 1 when a goal is missed, 2 when something cannot be built or run,
// or ours answers wrongly (a variant of gperf that does is left out).

#include "measure.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>


namespace {

benchargs args;
int core = 0;        // where the drivers run
bool pinnable = false;

const char *const cc[] = {"cc", "-O2", "-w"};  // and its arguments
const char *prefix = "kw_";                             // of ours' names
const char *gperfbase = "-L ANSI-C", *gperffold = "--ignore-case";
const char *const variants[] = {"-C -l", "-C -l -m 20", "-C -E -I -l", "-l"};  // of gperf
const int gperfwrong = 3, ourswrong = 4;               // the driver's statuses
const int rounds = 11, repeat = 3;  // of the driver
const size_t streamsize = 1000000;
const int gperftimeout = 120;       // seconds a variant may take to generate
const double rerunbelow = 1;        // seconds: gperf's longer runs are timed once
const size_t sizegoalkeys = 100;    // the most keys of a set with a size goal
const size_t nwords = 5000, nlong = 100, nbig = 100000;  // keys of the large, long and generation-only sets
const double gengoal = 1.0, sizegoal = 1.5, biggoal = 1.0;  // ratios to gperf; seconds at nbig keys

// The compiler's command line with more arguments.
std::vector<std::string> compile(const std::vector<std::string> &more)
{
    std::vector<std::string> argv(std::begin(cc), std::end(cc));
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
}

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "recogbench: %s\n", what.c_str());
    std::exit(2);
}

// The words of argv, in one line.
std::string joined(const std::vector<std::string> &argv)
{
    std::string line;
    for (const auto &a : argv)
        line += (line.empty() ? "" : " ") + a;
    return line;
}

void must(const std::vector<std::string> &argv, const std::string &in = "/dev/null",
          const std::string &err = "/dev/null")
{
    if (spawn(argv, in, "/dev/null", err) != 0)
        fail("failed: " + joined(argv));
}

void makedir(const std::string &dir)
{
    std::error_code e;
    std::filesystem::create_directories(dir, e);
    if (e)
        fail("cannot make " + dir + ": " + e.message());
}

std::string readfile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> readlines(const std::string &path)
{
    std::vector<std::string> v;
    std::string text = readfile(path);
    for (size_t at = 0; at < text.size();) {
        size_t nl = std::min(text.find('\n', at), text.size());
        v.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return v;
}

void writelines(const std::string &path, const std::vector<std::string> &v)
{
    std::string out;
    for (const auto &s : v)
        out += s + '\n';
    if (!(std::ofstream(path, std::ios::binary) << out))
        fail("cannot write " + path);
}

void shuffle(std::vector<std::string> &v, rng &r)
{
    for (size_t i = v.size(); i > 1; i--)
        std::swap(v[i - 1], v[r.below(static_cast<uint32_t>(i))]);
}

char lowerc(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool letter(char c)
{
    return lowerc(c) >= 'a' && lowerc(c) <= 'z';
}

std::string lower(std::string s)
{
    for (char &c : s)
        c = lowerc(c);
    return s;
}

// Under fold, each letter in a random case.
std::string randomcase(std::string s, bool fold, rng &r)
{
    if (fold)
        for (char &c : s)
            if (letter(c) && r.below(2))
                c = static_cast<char>(c ^ 0x20);
    return s;
}

// Keys in shuffled order, repeated to count tokens.
std::vector<std::string> hits(const std::vector<std::string> &keys, size_t count, bool fold, rng &r)
{
    std::vector<std::string> v;
    while (v.size() < count) {
        std::vector<std::string> k = keys;
        shuffle(k, r);
        for (auto &s : k)
            v.push_back(randomcase(s, fold, r));
    }
    v.resize(count);
    return v;
}

// The identifiers of the C headers in dir, in the order of the files'
// names, skipping comments, literals and numbers.
std::vector<std::string> headerwords(const std::string &dir)
{
    std::vector<std::string> names, words;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 2 && n.compare(n.size() - 2, 2, ".h") == 0)
                names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    auto word = [](char c) { return c == '_' || (c >= '0' && c <= '9') || letter(c); };
    for (const auto &n : names) {
        std::string t = readfile(dir + "/" + n);
        for (size_t i = 0; i < t.size();) {
            char c = t[i];
            if (t.compare(i, 2, "//") == 0)
                i = std::min(t.find('\n', i), t.size());
            else if (t.compare(i, 2, "/*") == 0)
                i = std::min(t.find("*/", i + 2), t.size()) + 2;
            else if (c == '"' || c == '\'') {
                for (i++; i < t.size() && t[i] != c && t[i] != '\n'; i++)
                    i += t[i] == '\\';
                i++;
            } else if (word(c)) {
                size_t at = i;
                while (i < t.size() && (word(t[i]) || (t[at] <= '9' && t[i] == '.')))
                    i++;
                if (t[at] > '9')
                    words.push_back(t.substr(at, i - at));
            } else
                i++;
        }
    }
    return words;
}

// The words of the headers that are not keys, in their order, a key
// before a fourth of them: a fifth of the tokens keys.
std::vector<std::string> headers(const std::vector<std::string> &words, const std::vector<std::string> &keys,
                                 const std::unordered_set<std::string> &set, bool fold, rng &r)
{
    std::vector<std::string> v, k;
    for (const auto &w : words) {
        if (set.count(fold ? lower(w) : w))
            continue;
        if (r.below(4) == 0) {
            if (k.empty()) {
                k = keys;
                shuffle(k, r);
            }
            v.push_back(randomcase(k.back(), fold, r));
            k.pop_back();
        }
        v.push_back(w);
    }
    return v;
}

// Near misses of each key in turn, shuffled: the key with one byte
// changed to another of the keys' bytes, each of its proper prefixes, the
// key and one byte more; until count tokens.
std::vector<std::string> nearmisses(const std::vector<std::string> &keys, size_t count, bool fold, rng &r)
{
    std::string bytes;
    for (const auto &k : keys)
        for (char c : k)
            if (bytes.find(fold ? lowerc(c) : c) == std::string::npos)
                bytes += fold ? lowerc(c) : c;
    if (bytes.size() < 2)
        bytes += "ab";
    std::vector<std::string> v;
    while (v.size() < count)
        for (const auto &k : keys) {
            if (!k.empty()) {
                std::string s = k;
                size_t at = r.below(static_cast<uint32_t>(s.size()));
                char c;
                do
                    c = bytes[r.below(static_cast<uint32_t>(bytes.size()))];
                while (fold ? c == lowerc(s[at]) : c == s[at]);
                s[at] = c;
                v.push_back(randomcase(s, fold, r));
            }
            for (size_t n = 1; n < k.size(); n++)
                v.push_back(randomcase(k.substr(0, n), fold, r));
            v.push_back(randomcase(k + bytes[r.below(static_cast<uint32_t>(bytes.size()))], fold, r));
        }
    shuffle(v, r);
    v.resize(count);
    return v;
}

// count distinct words of letters from the word list, in a shuffled
// order, or generated ones when there is no list.
std::vector<std::string> dictwords(size_t count, rng &r, bool &generated)
{
    std::vector<std::string> v;
    std::unordered_set<std::string> seen;
    for (const auto &w : readlines("/usr/share/dict/words"))
        if (!w.empty() && std::all_of(w.begin(), w.end(), letter) &&
            seen.insert(w).second)
            v.push_back(w);
    generated = v.size() < count;
    if (generated) {
        v.clear();
        while (v.size() < count) {
            std::string w;
            for (uint32_t n = 4 + r.below(13); n > 0; n--)
                w += static_cast<char>('a' + r.below(26));
            if (seen.insert(w).second)
                v.push_back(w);
        }
    }
    shuffle(v, r);
    v.resize(count);
    return v;
}

// count distinct qualified class names of 30 bytes or more.
std::vector<std::string> classnames(size_t count, rng &r)
{
    static const char *const parts[] = {"org", "com", "net", "io", "core", "util", "internal", "service",
                                        "data", "model", "server", "client", "api", "impl", "config", "event"};
    static const char *const words[] = {"Abstract", "Default",  "Buffered",   "Concurrent", "Request", "Response",
                                        "Handler",  "Factory",  "Manager",    "Provider",   "Listener", "Adapter",
                                        "Builder",  "Context",  "Session",    "Stream",     "Reader",  "Writer",
                                        "Connection", "Pool",   "Registry",   "Resolver",   "Validator", "Serializer"};
    std::unordered_set<std::string> seen;
    std::vector<std::string> v;
    while (v.size() < count) {
        std::string s;
        for (uint32_t n = 3 + r.below(3); n > 0; n--)
            s += std::string(parts[r.below(std::size(parts))]) + ".";
        for (uint32_t n = 2 + r.below(3); n > 0; n--)
            s += words[r.below(std::size(words))];
        if (s.size() >= 30 && seen.insert(s).second)
            v.push_back(s);
    }
    return v;
}

// The size of .text, .data and .rodata (with their subsections) of obj.
long objsize(const std::string &obj)
{
    std::string out = obj + ".size";
    if (spawn({"size", "-A", obj}, "/dev/null", out) != 0)
        fail("size failed on " + obj);
    std::istringstream in(readfile(out));
    std::string line, name;
    long total = 0, n;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        if (l >> name >> n)
            for (const char *kind : {".text", ".data", ".rodata"})
                if (name.rfind(kind, 0) == 0)
                    total += n;
    }
    if (total == 0)
        fail("no size of " + obj);
    return total;
}

// gperf's input: the keys as quoted strings, in lower case under fold.
void gperfinput(const std::string &path, const std::vector<std::string> &keys, bool fold)
{
    std::vector<std::string> v = {"%{", "#include <string.h>", "%}", "%%"};
    for (const auto &k : keys) {
        std::string q = "\"";
        for (char c : fold ? lower(k) : k) {
            char oct[8];
            std::snprintf(oct, sizeof oct, "\\%03o", static_cast<unsigned char>(c));
            q += c == '"' || c == '\\' || c < ' ' || c > '~' ? oct : std::string(1, c);
        }
        v.push_back(q + "\"");
    }
    writelines(path, v);
}

struct figures {
    double ours, gperf;  // ns a lookup
    unsigned long found;
};

// The driver's figures on a stream of tokens, n rounds, or none when
// gperf answers wrongly; it stops the bench when ours does, or when the
// count of keys found is not expect.
std::optional<figures> drive(const std::string &exe, const std::string &stream, const std::string &what, int n,
                             unsigned long expect)
{
    std::string out = exe + ".out";
    int st;
    {
        pin p(core);
        st = spawn({exe, stream, std::to_string(n), std::to_string(repeat)}, "/dev/null", out);
    }
    figures f{0, 0, 0};
    if (st == gperfwrong)
        return std::nullopt;
    if (st == 0 && std::sscanf(readfile(out).c_str(), "%lf %lf %lu", &f.ours, &f.gperf, &f.found) != 3)
        st = 2;
    if (st == ourswrong || (st == 0 && f.found != expect))
        fail(exe + ": ours answers wrongly on " + what);
    if (st != 0)
        fail(exe + ": the driver failed on " + what);
    return f;
}

// gperf's command line for a variant.
std::vector<std::string> gperf(const char *variant, bool fold, const std::string &input)
{
    std::vector<std::string> argv = {"gperf"};
    std::istringstream in(std::string(gperfbase) + " " + variant + (fold ? " " + std::string(gperffold) : ""));
    for (std::string w; in >> w;)
        argv.push_back(w);
    argv.push_back(input);
    return argv;
}

// Text after an empty line, wrapped at 110 columns.
void wrap(const std::string &text)
{
    std::istringstream in(text);
    std::string line, w;
    std::printf("\n");
    while (in >> w) {
        if (!line.empty() && line.size() + 1 + w.size() > 110) {
            std::printf("%s\n", line.c_str());
            line.clear();
        }
        line += (line.empty() ? "" : " ") + w;
    }
    std::printf("%s\n", line.c_str());
}

double secondsof(const std::vector<std::string> &argv, const std::string &in, const std::string &out = "/dev/null")
{
    return runone(argv, in, out).seconds;
}

}  // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    args = readargs(argc, argv, "recogbench");
    std::string data = args.data + "/recog", hashgen = args.bin + "/hashgen";
    makedir(data);
    if (spawn({"gperf", "--version"}) != 0)
        fail("gperf is missing (Debian package gperf; bench/run installs it as root)");
    core = lastcore();
    pinnable = pin(core).held;

    rng r{2026};
    bool generated = false;
    writelines(data + "/words.txt", dictwords(nwords, r, generated));
    writelines(data + "/long.txt", classnames(nlong, r));
    std::vector<std::string> cwords = headerwords("/usr/include");
    if (cwords.empty())
        fail("no identifiers in /usr/include/*.h");
    struct set {
        std::string name, path;
        bool fold;
    } sets[] = {
        {"C keywords", args.src + "/examples/keywords.txt", false},
        {"C++ keywords", args.src + "/bench/keys/cxx.txt", false},
        {"HTTP header names", args.src + "/bench/keys/http.txt", false},
        {"SQL keywords, -I", args.src + "/bench/keys/sql.txt", true},
        {std::to_string(nwords) + (generated ? " random words" : " dict words"), data + "/words.txt", false},
        {std::to_string(nlong) + " class names", data + "/long.txt", false},
    };
    std::string names;
    for (const char *v : variants)
        names += std::string(names.empty() ? "" : v == variants[std::size(variants) - 1] ? " and " : ", ") + v;
    char head[1024];
    std::snprintf(head, sizeof head,
                  "The recogniser (hashgen -R) against gperf %s (with %s under -I), the fastest on "
                  "hits of its variants %s that generate within %d s, compile and answer every token as ours does.  "
                  "ns a lookup, tokens by pointer and length, the two in one driver at -O2 on the same tokens in the "
                  "same memory%s, %d rounds of each in turn, %d passes a round, %d runs: ns the median of the runs' "
                  "medians of the rounds, the ratio of the medians.  Streams: hits (keys shuffled, %zu tokens); headers (the %zu "
                  "identifiers of /usr/include/*.h less the keys, a fifth of the tokens keys); near misses (each key "
                  "with a byte changed, its prefixes, the key and a byte; %zu tokens).",
                  gperfbase, gperffold, names.c_str(), gperftimeout,
                  pinnable ? (", pinned to core " + std::to_string(core)).c_str() : " (not pinned)",
                  rounds, repeat, args.runs, streamsize, cwords.size(), streamsize);
    wrap(head);

    struct result {
        std::string name, variant, method;
        size_t keys;
        double ns[3][2];
        double gen[2];
        long size[2];
    };
    std::vector<result> results;
    std::vector<std::string> notes;
    const char *const streamnames[] = {"hits", "headers", "near misses"};
    for (const set &s : sets) {
        std::string dir = data + "/" + s.name;
        std::replace(dir.begin(), dir.end(), ' ', '_');
        dir.erase(std::remove(dir.begin(), dir.end(), ','), dir.end());
        makedir(dir);
        std::vector<std::string> keys = readlines(s.path);
        std::unordered_set<std::string> set;
        for (const auto &k : keys)
            set.insert(s.fold ? lower(k) : k);
        result res{s.name, "", "", keys.size(), {}, {}, {}};

        // Ours, and its method.
        std::vector<std::string> gen = {hashgen, "-K", prefix, "-R", dir + "/kw.c"};
        if (s.fold)
            gen.push_back("-I");
        std::vector<std::string> verbose = gen;
        verbose.push_back("-v");
        must(verbose, s.path, dir + "/method.txt");
        std::string m = readfile(dir + "/method.txt"), tag = "the recogniser's hash: ";
        if (m.find(tag) == std::string::npos)
            fail("no method in hashgen -v's output: " + m);
        res.method = m.substr(m.find(tag) + tag.size());
        res.method.erase(res.method.find('\n'));
        must(compile({"-c", "-o", dir + "/kw.o", dir + "/kw.c"}));
        res.size[0] = objsize(dir + "/kw.o");

        // The streams, and the tokens of each that are keys.
        std::vector<std::string> streams[3] = {hits(keys, streamsize, s.fold, r), headers(cwords, keys, set, s.fold, r),
                                               nearmisses(keys, streamsize, s.fold, r)};
        std::string paths[3];
        unsigned long expect[3];
        for (int i = 0; i < 3; i++) {
            paths[i] = dir + "/" + std::to_string(i) + ".txt";
            writelines(paths[i], streams[i]);
            expect[i] = std::count_if(streams[i].begin(), streams[i].end(),
                                      [&](const std::string &t) { return set.count(s.fold ? lower(t) : t) > 0; });
        }

        // gperf's variants: each built, checked on every stream and timed
        // on hits; the fastest is kept.
        std::string input = dir + "/kw.gperf";
        gperfinput(input, keys, s.fold);
        std::string best;
        double bestns = 1e30;
        std::vector<std::vector<std::string>> working;  // the variants' commands
        std::vector<double> gentime;                     // and the seconds each took
        for (size_t v = 0; v < std::size(variants); v++) {
            std::string g = dir + "/gp" + std::to_string(v);
            std::vector<std::string> cmd = gperf(variants[v], s.fold, input);
            double t = now();
            int gs = spawn(cmd, "/dev/null", g + ".c", g + ".err", false, gperftimeout);
            t = now() - t;
            if (gs != 0) {
                notes.push_back(s.name + ": gperf " + variants[v] +
                                (gs == 124 ? " took over " + std::to_string(gperftimeout) + " s" : " failed"));
                continue;
            }
            std::vector<std::string> driver = {"-DHEADER=\"kw.h\"", "-DLOOKUP=" + std::string(prefix) + "lookup",
                                               "-DKEY=" + std::string(prefix) + "key", "-I", dir, "-o", g,
                                               args.src + "/bench/recogdriver.c", dir + "/kw.o", g + ".o"};
            if (s.fold)
                driver.insert(driver.begin(), "-DFOLD");
            if (spawn(compile({"-c", "-o", g + ".o", g + ".c"}), "/dev/null", "/dev/null", g + ".err") != 0 ||
                spawn(compile(driver), "/dev/null", "/dev/null", g + ".err", true) != 0) {
                notes.push_back(s.name + ": gperf " + variants[v] + " does not compile");
                continue;
            }
            bool wrong = false;
            for (int i = 0; i < 3 && !wrong; i++)
                if (!drive(g, paths[i], streamnames[i], 1, expect[i])) {
                    notes.push_back(s.name + ": gperf " + variants[v] + " answers wrongly on " + streamnames[i]);
                    wrong = true;
                }
            std::optional<figures> f;
            if (wrong || !(f = drive(g, paths[0], streamnames[0], rounds, expect[0])))
                continue;
            working.push_back(cmd);
            gentime.push_back(t);
            if (f->gperf < bestns) {
                bestns = f->gperf;
                best = g;
                res.variant = variants[v];
            }
        }
        if (best.empty())
            fail(s.name + ": no variant of gperf builds and answers rightly");
        res.size[1] = objsize(best + ".o");

        // Generation, ours and each of gperf's variants in turn, its long
        // runs once, as its build timed them; gperf's quickest is kept.
        std::vector<double> oursgen;
        std::vector<std::vector<double>> theirs(working.size());
        for (int i = 0; i < args.runs; i++) {
            oursgen.push_back(secondsof(gen, s.path));
            for (size_t v = 0; v < working.size(); v++)
                if (gentime[v] < rerunbelow)
                    theirs[v].push_back(secondsof(working[v], "/dev/null", dir + "/gen" + std::to_string(v) + ".c"));
        }
        res.gen[0] = median(oursgen);
        res.gen[1] = 1e30;
        for (size_t v = 0; v < working.size(); v++)
            res.gen[1] = std::min(res.gen[1], theirs[v].empty() ? gentime[v] : median(theirs[v]));

        // The lookups.
        for (int i = 0; i < 3; i++) {
            std::vector<double> o, g;
            for (int k = 0; k < args.runs; k++) {
                std::optional<figures> f = drive(best, paths[i], streamnames[i], rounds, expect[i]);
                if (!f)
                    fail(best + ": gperf's answers changed on " + streamnames[i]);
                o.push_back(f->ours);
                g.push_back(f->gperf);
            }
            res.ns[i][0] = median(o);
            res.ns[i][1] = median(g);
        }
        results.push_back(res);
    }

    std::printf("\n%-22s %6s  %-12s %s\n", "set", "keys", "gperf", "hashgen -v: the recogniser's hash");
    for (const auto &x : results)
        std::printf("%-22s %6zu  %-12s %s\n", x.name.c_str(), x.keys, x.variant.c_str(), x.method.c_str());
    for (const auto &n : notes)
        std::printf("dropped: %s\n", n.c_str());

    const double goals[3] = {1.0, 1.1, 1.1}, mediangoals[3] = {0.75, 0.85, 0.85};
    std::printf("\n%-22s %-12s %9s %9s %7s %7s  %s\n", "set", "stream", "ours ns", "gperf ns", "ratio", "goal <=",
                "result");
    for (int i = 0; i < 3; i++)
        for (const auto &x : results) {
            double q = x.ns[i][0] / x.ns[i][1];
            std::printf("%-22s %-12s %9.2f %9.2f %7.2f %7.2f  %s\n", x.name.c_str(), streamnames[i], x.ns[i][0],
                        x.ns[i][1], q, goals[i], verdict(q <= goals[i]));
        }

    std::snprintf(head, sizeof head,
                  "Generation, ms the median of %d runs in turn of ours and each variant of gperf (once where it takes "
                  "%.0f s or more), each writing its C to a file beside the other's, gperf's quickest; the "
                  "object, bytes of .text, .data and .rodata of %s -c (the size goal up to %zu keys).",
                  args.runs, rerunbelow, joined(compile({})).c_str(), sizegoalkeys);
    wrap(head);
    std::printf("%-22s %10s %10s %7s %7s  %-7s %8s %8s %7s %7s  %s\n", "set", "ours ms", "gperf ms", "ratio",
                "goal <=", "result", "ours B", "gperf B", "ratio", "goal <=", "result");
    for (const auto &x : results) {
        double q = x.gen[0] / x.gen[1], b = static_cast<double>(x.size[0]) / static_cast<double>(x.size[1]);
        std::printf("%-22s %10.2f %10.2f %7.2f %7.2f  %-7s %8ld %8ld %7.2f", x.name.c_str(), x.gen[0] * 1e3,
                    x.gen[1] * 1e3, q, gengoal, verdict(q <= gengoal), x.size[0], x.size[1], b);
        if (x.keys <= sizegoalkeys)
            std::printf(" %7.2f  %s\n", sizegoal, verdict(b <= sizegoal));
        else
            std::printf(" %7s  %s\n", "-", "-");
    }

    // hashgen alone on many keys.
    std::string dir = data + "/" + std::to_string(nbig), keys = dir + "/keys.txt";
    makedir(dir);
    genwords(keys, nbig, 0, 2026);
    std::vector<double> runs;
    for (int i = 0; i < args.runs; i++)
        runs.push_back(secondsof({hashgen, "-K", prefix, "-R", dir + "/kw.c"}, keys));
    double big = median(runs);

    otherhead("Medians over the sets of the ratios above, and of the runs of hashgen -R alone.");
    for (int i = 0; i < 3; i++) {
        std::vector<double> q;
        for (const auto &x : results)
            q.push_back(x.ns[i][0] / x.ns[i][1]);
        otherrow(std::string(streamnames[i]) + ", ours / gperf, median", median(q), mediangoals[i]);
    }
    otherrow("hashgen -R, " + std::to_string(nbig) + " random words (s)", big, biggoal);

    std::printf("\nrecogbench: %d of %d goals met\n", goalcount() - missedcount(), goalcount());
    return missedcount() > 0 ? 1 : 0;
}
