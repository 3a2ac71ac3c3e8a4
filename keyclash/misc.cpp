/*
 * Turns a failed check or allocation into one diagnostic and the end of the run, or into an
 * exception on a thread that set checksthrow. The allocators test their results and report through
 * failed, which adds the input line being read. Callers need a null test only after asking for
 * nothing.
 */
#include "misc.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

const char *progname = nullptr;
void (*fatalhook)() = nullptr;
size_t readingline = 0;
thread_local bool checksthrow = false;

void fatal(const char *routine, const char *module, const char *cond, const char *where)
{
    std::string line = routine;
    line += " (";
    line += module;
    line += "): check failed: ";
    line += cond;
    if (where) {
        line += "; ";
        line += where;
    }
    // Comes before the hook, so a throwing thread runs neither it nor the exit.
    if (checksthrow)
        throw checkfailed{line};
    line = (progname ? std::string(progname) + ": " : std::string()) + line + "\n";
    ssize_t ignored = write(2, line.data(), line.size());
    (void)ignored;
    if (fatalhook)
        fatalhook();
    std::exit(fatalstatus);
}

namespace {

[[noreturn]] void failed(const char *routine, const char *cond)
{
    std::string where = "at line " + std::to_string(readingline);
    fatal(routine, "misc", cond, readingline ? where.c_str() : nullptr);
}

}  // namespace

void *xmalloc(size_t sz)
{
    void *p = std::malloc(sz);
    if (!p && sz != 0)
        failed("xmalloc", "the result is non-null or the size is 0");
    return p;
}

void *xrealloc(void *p, size_t sz)
{
    // A null p makes this a plain malloc, as when an empty key array first grows.
    void *q = std::realloc(p, sz);
    if (!q && sz != 0)
        failed("xrealloc", "the result is non-null or the size is 0");
    return q;
}

// Failure is judged by the count alone.
void *xcalloc(size_t n, size_t sz)
{
    // calloc also returns null when n * sz overflows, so that is fatal too.
    void *p = std::calloc(n, sz);
    if (!p && n != 0)
        failed("xcalloc", "the result is non-null or the count is 0");
    return p;
}

void release(void *p)
{
    std::free(p);
}
