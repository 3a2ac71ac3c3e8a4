// hashgen [-b] [-d 2|3] [-m maxlen] [-r seed] [-c ratio] [-i tries]
//         [-k keyfile] [-R lookup.c] [-K prefix] [-I] [-o file] [-j jobs] [-v] [-h] < keys
//
// Reads keys as keyclash reads them and writes the description of a
// function that gives the key on line i the value i - 1, on standard
// output or into -o's file; with -R, the recogniser, and the description
// only when -o asks for it.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hashgenmain.h"
#include "write.h"
#include "keyclash.h"
#include "maxlen.h"
#include "peel.h"
#include "range.h"
#include "sizes.h"
#include "fold.h"
#include "recogniser.h"
#include "seed.h"

// The keys live until the process exits; a global of external linkage keeps
// them reachable to the end.
keyset *hashkeys;
int hashgenstatus;

namespace {

// Every end but main's return: the status, after what the run holds is let go.
[[noreturn]] void quit(int status);

struct options {
    int d = 0;  // 0: by the key count
    int32_t maxlen = 0;  // 0: the smallest without a conflict
    int32_t seed = 0;
    bool seedgiven = false;
    bool binary = false;
    double ratio = 0;  // 0: the default of d
    int32_t tries = 100;
    const char *keyfile = nullptr;
    const char *lookup = nullptr;  // the recogniser's source
    const char *description = nullptr;  // -o: the description's file
    const char *prefix = nullptr;
    bool fold = false;
    bool verbose = false;
    int jobs = 0;  // 0: by the key count and the processors
};

[[noreturn]] void help();

[[noreturn]] void misuse(const char *why)
{
    std::fprintf(stderr, "hashgen: %s\n", why);
    quit(2);
}

[[noreturn]] void badvalue(char opt, const char *arg, const char *what)
{
    std::fprintf(stderr, "hashgen: -%c: '%s' is not %s\n", opt, arg, what);
    quit(2);
}

// A whole decimal integer from lo to hi.
int32_t number(char opt, const char *arg, int32_t lo, int32_t hi, const char *what)
{
    int32_t v = 0;
    const char *end = arg + std::strlen(arg);
    auto [p, ec] = std::from_chars(arg, end, v);
    if (ec != std::errc() || p != end || v < lo || v > hi)
        badvalue(opt, arg, what);
    return v;
}

bool isprefix(const char *s)
{
    for (const char *p = s; *p; p++) {
        bool alpha = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || *p == '_';
        if (!alpha && !(p > s && *p >= '0' && *p <= '9'))
            return false;
    }
    return true;
}

// An option: its letter, the name of its value in the usage (null for
// none), its help, and what it sets.  The usage, the help and the scan
// all come from this table, in its order.
struct optionrow {
    char letter;
    const char *value;
    const char *help;  // a newline begins a line under the first
    void (*set)(options &o, const char *arg);
};

const optionrow optiontable[] = {
    {'b', nullptr, "write the description in binary, not text", [](options &o, const char *) { o.binary = true; }},
    {'d', "2|3", "the number of character tables; by default 2 up to 100000 keys, else 3",
     [](options &o, const char *a) { o.d = number('d', a, 2, 3, "2 or 3"); }},
    {'m', "maxlen", "the rows of each table, 1 to 4096; by default the fewest without a conflict",
     [](options &o, const char *a) { o.maxlen = number('m', a, 1, 4096, "a number from 1 to 4096"); }},
    {'r', "seed", "the seed, 0 to 2147483647; by default one drawn from the keys and options",
     [](options &o, const char *a) {
         o.seed = number('r', a, 0, INT32_MAX, "a number from 0 to 2147483647");
         o.seedgiven = true;
     }},
    {'c', "ratio", "the size of g a key; by default 2.09 for two tables, 1.23 for three",
     [](options &o, const char *a) {
         char *end;
         o.ratio = std::strtod(a, &end);
         if (*a == 0 || *end || !(o.ratio > 0 && o.ratio <= 100))
             badvalue('c', a, "a number above 0 and at most 100");
     }},
    {'i', "tries", "the most tables to draw, 1 to 1000000; 100 by default",
     [](options &o, const char *a) { o.tries = number('i', a, 1, 1000000, "a number from 1 to 1000000"); }},
    {'k', "keyfile", "also write the keys as a C table to keyfile", [](options &o, const char *a) { o.keyfile = a; }},
    {'R', "lookup.c", "write the recogniser, lookup.c and lookup.h, in place of the description",
     [](options &o, const char *a) {
         o.lookup = a;
         if (recogniserof(a, "", false).source.empty())
             badvalue('R', a, "a file name ending in .c, of letters, digits and ._-+");
     }},
    {'K', "prefix", "begin the names of the key table and the recogniser with prefix",
     [](options &o, const char *a) {
         if (!isprefix(a))
             badvalue('K', a, "the start of a C identifier");
         o.prefix = a;
     }},
    {'I', nullptr, "fold ASCII letters to lower case: keys match in either case",
     [](options &o, const char *) { o.fold = true; }},
    {'o', "file", "write the description to file, not standard output (with -R: also)",
     [](options &o, const char *a) { o.description = a; }},
    {'j', "jobs",
     "the most threads to use, 1 to 256; by default one a processor, up to 8,\n"
     "for 131072 keys or more; the output is the same for any number",
     [](options &o, const char *a) { o.jobs = number('j', a, 1, 256, "a number from 1 to 256"); }},
    {'v', nullptr, "say on standard error what was chosen", [](options &o, const char *) { o.verbose = true; }},
    {'h', nullptr, "print this help and exit (also --help, as the first argument)",
     [](options &, const char *) { help(); }},
};

const std::string &synopsis()
{
    static std::string s;
    if (s.empty()) {
        s = "usage: hashgen";
        for (const optionrow &r : optiontable)
            s += std::string(" [-") + r.letter + (r.value ? std::string(" ") + r.value : "") + "]";
        s += " < keys\n";
    }
    return s;
}

[[noreturn]] void usage()
{
    std::fputs(synopsis().c_str(), stderr);
    quit(2);
}

// -h: the synopsis, then a line an option, its help from the 15th column.
[[noreturn]] void help()
{
    std::string text = synopsis();
    for (const optionrow &r : optiontable) {
        std::string head = std::string("-") + r.letter + (r.value ? std::string(" ") + r.value : "");
        text += "  " + head + std::string(head.size() < 11 ? 11 - head.size() : 0, ' ') + " ";
        for (const char *c = r.help; *c; c++)
            text += *c == '\n' ? "\n" + std::string(14, ' ') : std::string(1, *c);
        text += "\n";
    }
    std::fputs(text.c_str(), stdout);
    quit(std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : fatalstatus);
}

options parseargs(int argc, char **argv)
{
    options o;
    // The long form that users of other generators type first.
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0)
        help();
#ifdef __GLIBC__
    std::string opts = "+";  // glibc: no reordering, the scan stops at the first operand
#else
    std::string opts;
#endif
    for (const optionrow &r : optiontable)
        opts += r.value ? std::string(1, r.letter) + ":" : std::string(1, r.letter);
    int c;
    while ((c = getopt(argc, argv, opts.c_str())) != -1) {
        const optionrow *row = nullptr;
        for (const optionrow &r : optiontable)
            if (r.letter == c)
                row = &r;
        if (!row)
            usage();
        row->set(o, optarg);
    }
    if (optind < argc)
        usage();
    if (o.prefix && !o.keyfile && !o.lookup)
        misuse("-K names what -k and -R write: give one of them");
    return o;
}

// Two tables for sets of up to this many keys, three above: measured with
// the recogniser of an earlier release on hits, which called the function,
// two were the faster up to 1,000 keys and as fast up to 100,000, while
// three keep the tables some 40% smaller and the lookups as fast on a
// million.
constexpr size_t twotables = 100000;

// Threads for sets of this many keys and more: below, starting them and
// their steps in turn cost more than they save (the word list of 104,334
// keys took 33 ms alone and 38 ms with 8 threads; 200,000 words 67 and
// 59 ms).
constexpr size_t teamfrom = 1 << 17;
constexpr int mostjobs = 8;
// Each thread given with -j has at least this many keys to share: a team
// starts again for each try, which for a small list costs more than its
// keys, and over many failed tries without end.
constexpr size_t keysamember = 1024;

// The defaults that depend on the keys: d by their count, the ratio by d,
// and the threads.
void keydefaults(options &o, size_t count)
{
    if (o.jobs == 0) {
        auto cpus = static_cast<int>(std::thread::hardware_concurrency());
        o.jobs = count < teamfrom || cpus < 1 ? 1 : std::min(cpus, mostjobs);
    }
    o.jobs = static_cast<int>(std::min(static_cast<size_t>(o.jobs), std::max(count / keysamember, size_t{1})));
    if (o.d == 0)
        o.d = count <= twotables ? 2 : 3;
    if (o.ratio == 0)
        o.ratio = firstratio(o.d);
}

// The regular files opened for output, removed when the run fails after it
// opened them: a failed run leaves no empty or partial file that a build
// could take as made.
std::vector<std::string> opened;

void removeoutputs()
{
    for (const std::string &path : opened)
        unlink(path.c_str());
}

[[noreturn]] void refuse(const std::string &why)
{
    std::fprintf(stderr, "hashgen: %s\n", why.c_str());
    quit(1);
}

std::string quoted(const keyset *ks, int32_t line)
{
    const unsigned char *k = ks->first[line - 1];
    return cquote(k, std::strlen(reinterpret_cast<const char *>(k)));
}

[[noreturn]] void refuseconflict(const keyset *ks, const clash &k, int32_t maxlen)
{
    std::string a = quoted(ks, k.first), b = quoted(ks, k.second);
    std::string lines = "lines " + std::to_string(k.first) + " and " + std::to_string(k.second);
    if (a == b)
        refuse(lines + " hold the same key " + a + ": a repeated key conflicts at every maxlen");
    refuse(lines + ", " + a + " and " + b + ", hold the same bytes in every group of " +
           std::to_string(maxlen) + ": no tables with maxlen " + std::to_string(maxlen) +
           " can tell them apart; choose another -m, or leave -m out");
}

[[noreturn]] void cannot(const char *path)
{
    std::fprintf(stderr, "hashgen: %s: %s\n", path, std::strerror(errno));
    quit(fatalstatus);
}

// The files besides standard output, each opened before anything is
// written, so that a path that cannot be written fails the run first.
struct outputs {
    std::string prefix;
    recogniser rec;
    int keyfd = -1, lookupfd = -1, headerfd = -1, descfd = -1;  // descfd: -1 for standard output
};

// What a run holds that an early end lets go, so that a harness can run it
// again in the same process; and the hook set before the run.
struct holding {
    outputs *files;
    candidates *cands;
    function *func;
};
holding held;
void (*callerhook)();

// The open files closed and removed, the memory released, the caller's
// hook back in place.
void letgo()
{
    if (held.files)
        for (int *fd : {&held.files->keyfd, &held.files->lookupfd, &held.files->headerfd, &held.files->descfd})
            if (*fd >= 0) {
                close(*fd);
                *fd = -1;
            }
    removeoutputs();
    opened.clear();
    if (held.cands)
        freecandidates(*held.cands);
    if (held.func)
        freefunction(*held.func);
    held = {};
    fatalhook = callerhook;
}

// The hook of a failed check while the run lasts.
void checkfailed()
{
    hashgenstatus = fatalstatus;
    letgo();
    if (fatalhook)
        fatalhook();
}

void quit(int status)
{
    hashgenstatus = status;
    letgo();
    if (fatalhook)
        fatalhook();
    std::exit(status);
}

int create(const std::string &path)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0)
        cannot(path.c_str());
    // Only regular files: never a device such as /dev/full.
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        opened.push_back(path);
    return fd;
}

void openoutputs(const options &o, outputs &f)
{
    f.prefix = o.prefix ? o.prefix : "";
    if (o.keyfile)
        f.keyfd = create(o.keyfile);
    if (o.lookup) {
        f.rec = recogniserof(o.lookup, f.prefix, o.fold);
        f.lookupfd = create(f.rec.source);
        f.headerfd = create(f.rec.header);
    }
    if (o.description)
        f.descfd = create(o.description);
}

// Writes one file through the shared buffer and closes it; fd -1 is
// standard output, which stays open.
template <typename W> void writefile(int &fd, const std::string &name, W writer)
{
    static output out;
    out.fd = fd >= 0 ? fd : 1;
    out.name = name.c_str();
    out.len = 0;  // what a run cut short left
    writer(out);
    flush(out);
    if (fd < 0)
        return;
    int closed = close(fd);
    fd = -1;
    if (closed != 0)
        cannot(name.c_str());
}

// The keys of standard input as hashgen reads them; keys that end in a
// carriage return are kept, with one warning for them all.  The set is
// hashkeys from the start, so that it stays reachable when a refusal here
// ends the run.
keyset *readinput(const options &o)
{
    keyset *ks = hashkeys = newkeys();
    keyload mode{};
    loadkeys(ks, stdin, &mode);
    if (mode.crkeys > 0)
        std::fprintf(stderr,
                     "hashgen: %zu %s in a carriage return, the first on line %zu: the list may have CRLF "
                     "line ends; the carriage returns are kept as key bytes\n",
                     mode.crkeys, mode.crkeys == 1 ? "key ends" : "keys end", mode.crline);
    // Lists that other readers take otherwise: the run-time library wants
    // a newline after every key, and an editor's byte-order mark is no key
    // byte to it.
    if (mode.unended)
        std::fprintf(stderr,
                     "hashgen: the last line, line %zu, has no newline: it is a key here, but the run-time "
                     "library's key lists need a newline after every key\n",
                     keycount(ks));
    if (keycount(ks) > 0 && std::strncmp(reinterpret_cast<const char *>(ks->first[0]), "\xef\xbb\xbf", 3) == 0)
        std::fprintf(stderr, "hashgen: line 1 begins with a UTF-8 byte-order mark: its three bytes are kept as "
                             "key bytes\n");
    if (o.fold) {
        clash p = foldkeys(ks);
        if (p.found) {
            std::string a = quoted(ks, p.first), b = quoted(ks, p.second);
            refuse("lines " + std::to_string(p.first) + " and " + std::to_string(p.second) + ", " + a + " and " +
                   b + ", differ only in case: -I cannot tell them apart");
        }
    }
    return ks;
}

// What decides the function besides the keys, for the seed drawn from them.
uint64_t optionword(const options &o)
{
    uint64_t ratio;
    std::memcpy(&ratio, &o.ratio, sizeof ratio);
    return ratio ^ static_cast<uint64_t>(o.d) << 1 ^ static_cast<uint64_t>(o.maxlen) << 3 ^
           static_cast<uint64_t>(o.fold);
}

}  // namespace

int hashgenmain(int argc, char **argv)
{
    progname = "hashgen";
    callerhook = fatalhook;
    fatalhook = checkfailed;
    opened.clear();
    options o = parseargs(argc, argv);
    outputs files;
    held.files = &files;
    // What the run holds lies out here, where a failed allocation that
    // throws still finds it to let go.
    candidates c{};
    function f{};
    try {
        openoutputs(o, files);

        hashkeys = readinput(o);
        keydefaults(o, keycount(hashkeys));
        uint64_t given = optionword(o);
        size_t count = keycount(hashkeys);
        bool describe = !o.lookup || o.description;
        if (describe && count > maxkeys(o.d))
            refuse(std::to_string(count) + " keys are too many for -d " + std::to_string(o.d) +
                   ": the sum of g values could overflow an int; at most " +
                   std::to_string(maxkeys(o.d)));
        if (describe && gsize(count, o.d, o.ratio) < 0)
            refuse("g would have more than 2147483647 entries: lower -c");

        // A repeated key conflicts at every maxlen: the search for a free one
        // says so with 0, and the pair is the one the check names past every
        // length.  The recogniser alone needs no maxlen, only keys that
        // differ.
        c = anagrams(hashkeys, o.jobs);
        held.cands = &c;
        int32_t maxlen = o.maxlen > 0 ? o.maxlen : c.repeat || !describe ? 0 : firstfree(c);
        if ((describe && o.maxlen > 0) || maxlen == 0) {
            clash k = conflictat(hashkeys, c, maxlen > 0 ? maxlen : std::max(hashkeys->longest, 1));
            if (k.found)
                refuseconflict(hashkeys, k, o.maxlen);
        }
        o.maxlen = maxlen;
        freecandidates(c);
        // Drawn once the keys are known to be fit: a refusal reads them once.
        if (!o.seedgiven)
            o.seed = keyseed(hashkeys, given);
        uint64_t seed = static_cast<uint64_t>(o.seed) * 0x9e3779b97f4a7c15u;

        if (describe) {
            f = newfunction(o.d, o.maxlen, rangeof(hashkeys, o.jobs), count);
            held.func = &f;
            sizing size = {o.ratio, growth(o.d), leastn(f.range.maxklen, f.maxlen)};
            if (!generate(hashkeys, f, size, seed, o.tries, o.jobs)) {
                char ratio[32];
                std::snprintf(ratio, sizeof ratio, "%g", o.ratio);
                refuse("no tables found in " + std::to_string(o.tries) +
                       " tries: allow more with -i, or raise -c (now " + ratio + ")");
            }
        }
        if (o.lookup)
            files.rec.plan = planrecogniser(hashkeys, o.fold, seed ^ 0x5265636f676e6973u);

        // The files first and the description last, so that a file that
        // cannot be written leaves standard output empty: a pipe into hashout
        // then fails too.
        if (o.keyfile)
            writefile(files.keyfd, o.keyfile, [&](output &w) { writekeytable(w, hashkeys, files.prefix); });
        if (o.lookup) {
            writefile(files.lookupfd, files.rec.source, [&](output &w) { writelookup(w, files.rec, hashkeys); });
            writefile(files.headerfd, files.rec.header, [&](output &w) { writeheader(w, files.rec, hashkeys); });
        }
        if (describe)
            writefile(files.descfd, o.description ? o.description : "standard output",
                      [&](output &w) { writedescription(w, f, count, o.seed, o.binary); });
        if (o.verbose && describe)
            std::fprintf(stderr, "hashgen: %zu %s, d %d, maxlen %d, n %d%s, %d %s, seed %d\n", count,
                         count == 1 ? "key" : "keys", f.d, f.maxlen, f.n, f.tries > 1 ? " (g grew as tries failed)" : "",
                         f.tries, f.tries == 1 ? "try" : "tries", o.seed);
        if (o.verbose && o.lookup)
            std::fprintf(stderr, "hashgen: the recogniser's hash: %s; %zu slots, %zu buckets, %zu %s, seed %d\n",
                         count > 0 ? methodname(files.rec.plan).c_str() : "none", files.rec.plan.slot.size(),
                         files.rec.plan.disp.size(), files.rec.plan.tries, files.rec.plan.tries == 1 ? "try" : "tries",
                         o.seed);
        freefunction(f);
        held = {};
        fatalhook = callerhook;
        return 0;
    } catch (const std::bad_alloc &) {
        fatal("hashgenmain", "main", "the memory asked for is given");
    }
}

#ifndef HASHGEN_NOMAIN
int main(int argc, char **argv)
{
    return hashgenmain(argc, argv);
}
#endif
