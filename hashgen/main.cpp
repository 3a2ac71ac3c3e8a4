// hashgen [-b] [-d 2|3] [-m maxlen] [-r seed] [-c ratio] [-i tries]
//         [-k keyfile] [-K prefix] [-v] < keys > description
//
// Reads keys as keyclash reads them and writes the description of a
// function that gives the key on line i the value i - 1.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "hashgen.h"
#include "keyclash.h"
#include "maxlen.h"
#include "peel.h"
#include "range.h"
#include "sizes.h"

// The keys live until the process exits; a global of external linkage keeps
// them reachable to the end.
keyset *hashkeys;

namespace {

struct options {
    int d = 3;
    int32_t maxlen = 0;  // 0: the smallest without a conflict
    int32_t seed = 0;
    bool seedgiven = false;
    bool binary = false;
    double ratio = 0;  // 0: the default of d
    int32_t tries = 100;
    const char *keyfile = nullptr;
    const char *prefix = "";
    bool verbose = false;
};

[[noreturn]] void usage()
{
    std::fputs("usage: hashgen [-b] [-d 2|3] [-m maxlen] [-r seed] [-c ratio] [-i tries] "
               "[-k keyfile] [-K prefix] [-v]\n",
               stderr);
    std::exit(2);
}

[[noreturn]] void badvalue(char opt, const char *arg, const char *what)
{
    std::fprintf(stderr, "hashgen: -%c: '%s' is not %s\n", opt, arg, what);
    std::exit(2);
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

options parseargs(int argc, char **argv)
{
    options o;
#ifdef __GLIBC__
    const char *opts = "+bd:m:r:c:i:k:K:v";
#else
    const char *opts = "bd:m:r:c:i:k:K:v";
#endif
    int c;
    while ((c = getopt(argc, argv, opts)) != -1) {
        switch (c) {
        case 'b':
            o.binary = true;
            break;
        case 'd':
            o.d = number('d', optarg, 2, 3, "2 or 3");
            break;
        case 'm':
            o.maxlen = number('m', optarg, 1, 4096, "a number from 1 to 4096");
            break;
        case 'r':
            o.seed = number('r', optarg, 0, INT32_MAX, "a number from 0 to 2147483647");
            o.seedgiven = true;
            break;
        case 'c': {
            char *end;
            o.ratio = std::strtod(optarg, &end);
            if (*optarg == 0 || *end || !(o.ratio > 0 && o.ratio <= 100))
                badvalue('c', optarg, "a number above 0 and at most 100");
            break;
        }
        case 'i':
            o.tries = number('i', optarg, 1, 1000000, "a number from 1 to 1000000");
            break;
        case 'k':
            o.keyfile = optarg;
            break;
        case 'K':
            if (!isprefix(optarg))
                badvalue('K', optarg, "the start of a C identifier");
            o.prefix = optarg;
            break;
        case 'v':
            o.verbose = true;
            break;
        default:
            usage();
        }
    }
    if (optind < argc)
        usage();
    if (o.ratio == 0)
        o.ratio = o.d == 2 ? 2.09 : 1.23;
    return o;
}

// A seed of this run when none is given: from the system's random source,
// or else from the clock and the process.
int32_t drawseed()
{
    uint32_t v = 0;
    int fd = open("/dev/urandom", O_RDONLY);
    if (fd < 0 || read(fd, &v, sizeof v) != sizeof v) {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        v = static_cast<uint32_t>(ts.tv_nsec) * 2654435761u ^ static_cast<uint32_t>(ts.tv_sec) ^
            static_cast<uint32_t>(getpid()) << 16;
    }
    if (fd >= 0)
        close(fd);
    return static_cast<int32_t>(v & 0x7fffffff);
}

[[noreturn]] void refuse(const std::string &why)
{
    std::fprintf(stderr, "hashgen: %s\n", why.c_str());
    std::exit(1);
}

std::string quoted(const keyset *ks, int32_t line)
{
    const unsigned char *k = ks->first[line - 1];
    return cquote(k, std::strlen(reinterpret_cast<const char *>(k)));
}

[[noreturn]] void refuseconflict(const keyset *ks, const conflict &k, int32_t maxlen)
{
    std::string a = quoted(ks, k.first), b = quoted(ks, k.second);
    std::string lines = "lines " + std::to_string(k.first) + " and " + std::to_string(k.second);
    if (a == b)
        refuse(lines + " hold the same key " + a + ": a repeated key conflicts at every maxlen");
    refuse(lines + ", " + a + " and " + b + ", hold the same bytes in every group of " +
           std::to_string(maxlen) + ": no tables with maxlen " + std::to_string(maxlen) +
           " can tell them apart; choose another -m, or leave -m out");
}

void writekeyfile(const options &o, const keyset *ks)
{
    int fd = open(o.keyfile, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        std::fprintf(stderr, "hashgen: %s: %s\n", o.keyfile, std::strerror(errno));
        std::exit(fatalstatus);
    }
    static output out;
    out.fd = fd;
    out.name = o.keyfile;
    writekeytable(out, ks, o.prefix);
    flush(out);
    if (close(fd) != 0) {
        std::fprintf(stderr, "hashgen: %s: %s\n", o.keyfile, std::strerror(errno));
        std::exit(fatalstatus);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    progname = "hashgen";
    options o = parseargs(argc, argv);
    if (!o.seedgiven)
        o.seed = drawseed();

    hashkeys = readkeys(stdin);
    size_t count = keycount(hashkeys);
    if (count > maxkeys(o.d))
        refuse(std::to_string(count) + " keys are too many for -d " + std::to_string(o.d) +
               ": the sum of g values could overflow an int; at most " +
               std::to_string(maxkeys(o.d)));
    if (gsize(count, o.d, o.ratio) < 0)
        refuse("g would have more than 2147483647 entries: lower -c");

    // A repeated key conflicts at every maxlen, and is refused first when
    // maxlen is to be chosen.
    candidates c = anagrams(hashkeys);
    conflict k = conflictat(hashkeys, c, o.maxlen > 0 ? o.maxlen : std::max(hashkeys->longest, 1));
    if (k.found)
        refuseconflict(hashkeys, k, o.maxlen);
    if (o.maxlen == 0)
        o.maxlen = firstfree(c);
    freecandidates(c);

    function f = newfunction(o.d, o.maxlen, rangeof(hashkeys), count);
    sizing size = {o.ratio, growth(o.d), leastn(f.range.maxklen, f.maxlen)};
    uint64_t seed = static_cast<uint64_t>(o.seed) * 0x9e3779b97f4a7c15u;
    if (!generate(hashkeys, f, size, seed, o.tries)) {
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%g", o.ratio);
        refuse("no tables found in " + std::to_string(o.tries) + " tries: allow more with -i, or raise -c (now " +
               ratio + ")");
    }

    static output out;
    out.fd = 1;
    out.name = "standard output";
    writedescription(out, f, count, o.seed, o.binary);
    flush(out);
    if (o.keyfile)
        writekeyfile(o, hashkeys);
    if (o.verbose)
        std::fprintf(stderr, "hashgen: %zu keys, d %d, maxlen %d, n %d, %d %s, seed %d\n", count, f.d,
                     f.maxlen, f.n, f.tries, f.tries == 1 ? "try" : "tries", o.seed);
    freefunction(f);
    return 0;
}
