// hashgen [-b] [-d 2|3] [-m maxlen] [-r seed] [-c ratio] [-i tries]
//         [-k keyfile] [-R lookup.c] [-K prefix] [-I] [-o file] [-j jobs] [-v] [-h] < keys
//
// Reads keys as keyclash reads them and writes the description of a
// function that gives the key on line i the value i - 1, on standard
// output or into -o's file; with -R, the recogniser, and the description
// only when -o asks for it.

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "build.h"
#include "command.h"
#include "input.h"
#include "keyclash.h"
#include "recogniser.h"
#include "write.h"

namespace {

// How a run ends early: its status, and what it writes on standard error.
struct stop {
    int status;
    std::string text;
};

struct options {
    buildoptions build;
    bool binary = false;
    const char *keyfile = nullptr;
    const char *lookup = nullptr;  // the recogniser's source
    const char *description = nullptr;  // -o: the description's file
    const char *prefix = nullptr;
    bool verbose = false;
};

[[noreturn]] void end(int status, const std::string &line)
{
    throw stop{status, "hashgen: " + line + "\n"};
}

[[noreturn]] void help();

[[noreturn]] void misuse(const char *why)
{
    end(2, why);
}

[[noreturn]] void badvalue(char opt, const char *arg, const char *what)
{
    end(2, std::string("-") + opt + ": '" + arg + "' is not " + what);
}

// A whole decimal integer from lo to hi.
int32_t number(char opt, const char *arg, int32_t lo, int32_t hi, const char *what)
{
    int32_t v = 0;
    const char *last = arg + std::strlen(arg);
    auto [p, ec] = std::from_chars(arg, last, v);
    if (ec != std::errc() || p != last || v < lo || v > hi)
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
     [](options &o, const char *a) { o.build.d = number('d', a, 2, 3, "2 or 3"); }},
    {'m', "maxlen", "the rows of each table, 1 to 4096; by default the fewest without a conflict",
     [](options &o, const char *a) { o.build.maxlen = number('m', a, 1, mostmaxlen, "a number from 1 to 4096"); }},
    {'r', "seed", "the seed, 0 to 2147483647; by default one drawn from the keys and options",
     [](options &o, const char *a) {
         o.build.seed = number('r', a, 0, INT32_MAX, "a number from 0 to 2147483647");
         o.build.seedgiven = true;
     }},
    {'c', "ratio", "the size of g a key; by default 2.09 for two tables, 1.23 for three",
     [](options &o, const char *a) {
         char *end;
         o.build.ratio = std::strtod(a, &end);
         if (*a == 0 || *end || !(o.build.ratio > 0 && o.build.ratio <= mostratio))
             badvalue('c', a, "a number above 0 and at most 100");
     }},
    {'i', "tries", "the most tables to draw, 1 to 1000000; 100 by default",
     [](options &o, const char *a) { o.build.tries = number('i', a, 1, mosttries, "a number from 1 to 1000000"); }},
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
     [](options &o, const char *) { o.build.fold = true; }},
    {'o', "file", "write the description to file, not standard output (with -R: also)",
     [](options &o, const char *a) { o.description = a; }},
    {'j', "jobs",
     "the most threads to use, 1 to 256; by default one a processor, up to 8,\n"
     "for 131072 keys or more; the output is the same for any number",
     [](options &o, const char *a) { o.build.jobs = number('j', a, 1, mostjobs, "a number from 1 to 256"); }},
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
    throw stop{2, synopsis()};
}

// -h: the synopsis, then a line an option, its help from the 15th column.
[[noreturn]] void help()
{
    std::string text = synopsis();
    for (const optionrow &r : optiontable) {
        std::string head = std::string("-") + r.letter + (r.value ? std::string(" ") + r.value : "");
        text += "  " + head + std::string(head.size() < 11 ? 11 - head.size() : 0, ' ') + " ";
        for (const char *c = r.help; *c; c++)
            text.append(*c == '\n' ? std::string_view("\n              ") : std::string_view(c, 1));
        text += "\n";
    }
    std::fputs(text.c_str(), stdout);
    throw stop{std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : fatalstatus, ""};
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

// What a run holds, let go however it ends: the files besides standard
// output, each opened before anything is written, so that a path that
// cannot be written fails the run first; the regular ones among them,
// removed when the run fails, so that it leaves no empty or partial file
// that a build could take as made; the keys and the function.
struct holding {
    std::string prefix;
    recogniser rec;
    int keyfd = -1, lookupfd = -1, headerfd = -1, descfd = -1;  // descfd: -1 for standard output
    std::vector<std::string> opened;
    keyset *keys = nullptr;
    inputbuf input;
    hefunc *func = nullptr;
};

void letgo(holding &h, bool failed)
{
    for (int *fd : {&h.keyfd, &h.lookupfd, &h.headerfd, &h.descfd})
        if (*fd >= 0)
            close(*fd);
    if (failed)
        for (const std::string &path : h.opened)
            unlink(path.c_str());
    hefree(h.func);
    freekeys(h.keys);
    letgo(h.input);
}

[[noreturn]] void cannot(const char *path)
{
    end(fatalstatus, std::string(path) + ": " + std::strerror(errno));
}

int create(holding &h, const std::string &path)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0)
        cannot(path.c_str());
    // Only regular files: never a device such as /dev/full.
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        h.opened.push_back(path);
    return fd;
}

void openoutputs(const options &o, holding &h)
{
    h.prefix = o.prefix ? o.prefix : "";
    if (o.keyfile)
        h.keyfd = create(h, o.keyfile);
    if (o.lookup) {
        h.rec = recogniserof(o.lookup, h.prefix, o.build.fold);
        h.lookupfd = create(h, h.rec.source);
        h.headerfd = create(h, h.rec.header);
    }
    if (o.description)
        h.descfd = create(h, o.description);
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

// The keys of standard input as hashgen reads them, where they lie in one
// buffer when it is a file; keys that end in a carriage return are kept, with one
// warning for them all.
void readinput(const options &o, holding &h)
{
    keyset *ks = h.keys = newkeys();
    keyload mode{};
    // The team by a guess at the key count from the file's size.
    struct stat st;
    size_t guess = fstat(0, &st) == 0 ? static_cast<size_t>(st.st_size) / 16 : 0;
    if (!filekeys(0, ks, mode, h.input, teamsize(o.build.jobs, guess)))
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
}

void run(int argc, char **argv, holding &h)
{
    options o = parseargs(argc, argv);
    openoutputs(o, h);
    readinput(o, h);
    bool describe = !o.lookup || o.description;
    o.build.describe = describe;
    o.build.keepkeys = o.keyfile || o.lookup;
    size_t count = keycount(h.keys);
    built b;
    failure why;
    if (buildrun(h.keys, o.build, b, why) != 0)
        end(why.status, lineof(why));
    h.func = b.func;
    if (o.lookup)
        h.rec.plan = planrecogniser(h.keys, o.build.fold, b.seedword ^ 0x5265636f676e6973u);

    // The files first and the description last, so that a file that
    // cannot be written leaves standard output empty: a pipe into hashout
    // then fails too.
    keyset *ks = h.keys;
    if (o.keyfile)
        writefile(h.keyfd, o.keyfile, [&](output &w) { writekeytable(w, ks, h.prefix); });
    if (o.lookup) {
        writefile(h.lookupfd, h.rec.source, [&](output &w) { writelookup(w, h.rec, ks); });
        writefile(h.headerfd, h.rec.header, [&](output &w) { writeheader(w, h.rec, ks); });
    }
    if (describe)
        writefile(h.descfd, o.description ? o.description : "standard output",
                  [&](output &w) { writedescription(w, h.func, o.binary, o.build.jobs); });
    if (o.verbose && describe) {
        const heheader *f = hehead(h.func);
        std::fprintf(stderr, "hashgen: %zu %s, d %d, maxlen %d, n %d%s, %d %s, seed %d\n", count,
                     count == 1 ? "key" : "keys", f->d, f->maxlen, f->n, f->numiter > 1 ? " (g grew as tries failed)" : "",
                     f->numiter, f->numiter == 1 ? "try" : "tries", o.build.seed);
    }
    if (o.verbose && o.lookup)
        std::fprintf(stderr, "hashgen: the recogniser's hash: %s; %zu slots, %zu buckets, %zu %s, seed %d\n",
                     count > 0 ? methodname(h.rec.plan).c_str() : "none", h.rec.plan.slot.size(),
                     h.rec.plan.disp.size(), h.rec.plan.tries, h.rec.plan.tries == 1 ? "try" : "tries",
                     o.build.seed);
}

}  // namespace

int hashgenmain(int argc, char **argv)
{
    progname = "hashgen";
    bool throwing = checksthrow;
    checksthrow = true;
    holding h;
    int status = 0;
    try {
        run(argc, argv, h);
    } catch (const stop &s) {
        std::fputs(s.text.c_str(), stderr);
        status = s.status;
    } catch (const checkfailed &e) {
        std::fprintf(stderr, "hashgen: %s\n", e.line.c_str());
        status = fatalstatus;
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "hashgen: %s\n", nomemoryline);
        status = fatalstatus;
    }
    letgo(h, status != 0);
    readingline = 0;
    checksthrow = throwing;
    return status;
}
