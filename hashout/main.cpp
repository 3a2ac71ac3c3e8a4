// hashout: reads the description of a generated hash function on standard
// input and writes its C source: a comment block that repeats the header,
// the tables as static arrays, and the function hash.

#include <cstdlib>

#include <unistd.h>

#include "hashout.h"

namespace {

[[noreturn]] void printusage()
{
    static const char usage[] = "usage: hashout [-n] [-s] [-l]\n";
    ssize_t ignored = write(2, usage, sizeof usage - 1);
    (void)ignored;
    std::exit(1);
}

hashout::settings parseargs(int argc, char **argv)
{
    // glibc reorders arguments unless told not to by a leading '+'.
#ifdef __GLIBC__
    const char *opts = "+nsl";
#else
    const char *opts = "nsl";
#endif
    hashout::settings s;
    int c;
    while ((c = getopt(argc, argv, opts)) != -1) {
        switch (c) {
        case 'n':
            s.charrange = 0;
            break;
        case 's':
            s.strict = 1;
            break;
        case 'l':
            s.withlen = 1;
            break;
        default:
            printusage();
        }
    }
    return s;
}

}  // namespace

int main(int argc, char **argv)
{
    hashout::settings s = parseargs(argc, argv);
    hashout::setfiles(0, 1);
    hashout::emit(s);
    return 0;
}
