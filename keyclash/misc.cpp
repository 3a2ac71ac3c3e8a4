#include "misc.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

const char *progname = "keyclash";
void (*fatalhook)() = nullptr;

void fatal(const char *routine, const char *module, const char *cond, const char *where)
{
    std::string line = progname;
    line += ": ";
    line += routine;
    line += " (";
    line += module;
    line += "): check failed: ";
    line += cond;
    if (where) {
        line += "; ";
        line += where;
    }
    line += "\n";
    ssize_t ignored = write(2, line.data(), line.size());
    (void)ignored;
    if (fatalhook)
        fatalhook();
    std::exit(fatalstatus);
}

void *xmalloc(size_t sz)
{
    void *p = std::malloc(sz);
    if (!p && sz != 0)
        fatal("xmalloc", "misc", "the result is non-null or the size is 0");
    return p;
}

void *xrealloc(void *p, size_t sz)
{
    void *q = std::realloc(p, sz);
    if (!q && sz != 0)
        fatal("xrealloc", "misc", "the result is non-null or the size is 0");
    return q;
}

// Failure is judged by the count alone.
void *xcalloc(size_t n, size_t sz)
{
    void *p = std::calloc(n, sz);
    if (!p && n != 0)
        fatal("xcalloc", "misc", "the result is non-null or the count is 0");
    return p;
}

void release(void *p)
{
    std::free(p);
}
