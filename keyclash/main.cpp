// keyclash's command line and run: read -m, load the keys, report the first
// conflict.

#include "main.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "keyclash.h"
#include "keys.h"
#include "misc.h"

// The keys live until the process exits; a global of external linkage keeps
// them reachable to the end.
keyset *keys;

namespace {

int32_t m;

[[noreturn]] void printusage()
{
    static const char usage[] = "usage: keyclash -m maxlen\n";
    ssize_t ignored = write(2, usage, sizeof usage - 1);
    (void)ignored;
    if (fatalhook)
        fatalhook();
    std::exit(2);
}

}  // namespace

int32_t readm(const char *s)
{
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
        s++;
    bool neg = *s == '-';
    if (*s == '-' || *s == '+')
        s++;
    long long v = 0;
    for (; *s >= '0' && *s <= '9'; s++)
        if (v <= static_cast<long long>(INT_MAX) + 1)
            v = v * 10 + (*s - '0');
    if (neg)
        v = -v;
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int32_t>(v);
}

void parseargs(int argc, char **argv)
{
    // glibc reorders arguments unless told not to by a leading '+'.
#ifdef __GLIBC__
    const char *opts = "+m:";
#else
    const char *opts = "m:";
#endif
    int c;
    m = 0;
    while ((c = getopt(argc, argv, opts)) != -1) {
        switch (c) {
        case 'm':
            m = readm(optarg);
            break;
        default:
            printusage();
        }
    }
    if (m <= 0 || optind < argc)
        printusage();
}

int keyclashmain(int argc, char **argv)
{
    progname = "keyclash";
    parseargs(argc, argv);
    keys = readkeys(stdin);
    clash c = findclash(keys, m);
    if (c.found) {
        std::fprintf(stderr, "keyclash: %d %d conflict\n", c.first, c.second);
        return 1;
    }
    return 0;
}

#ifndef KEYCLASH_NOMAIN
int main(int argc, char **argv)
{
    return keyclashmain(argc, argv);
}
#endif
