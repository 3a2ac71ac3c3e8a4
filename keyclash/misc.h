// Checked allocation: a failed allocation is a fatal check, never a null
// result.  Also the fatal check itself, shared by the checker's modules.
#pragma once

#include <cstddef>
#include <string>

// The program named at the head of every diagnostic, set by the program
// that runs before anything can fail.
extern const char *progname;

// Exit status of every fatal check.
constexpr int fatalstatus = 3;

// Called by a failed check, and by a usage error, after its diagnostic and
// before the exit; a test harness may set it to a routine that does not
// return (one that throws).
extern void (*fatalhook)();

// A failed check on a thread that set checksthrow: the line fatal would
// write, without the program's name and the newline.
struct checkfailed {
    std::string line;
};
extern thread_local bool checksthrow;

// Writes "progname: routine (module): check failed: cond" and, when where is
// not null, "; where", then stops the run; where checksthrow is set, throws
// the line as a checkfailed instead, writing nothing.
[[noreturn]] void fatal(const char *routine, const char *module, const char *cond,
                        const char *where = nullptr);

// The line being read, when not 0: a failed allocation names it.
extern size_t readingline;

void *xmalloc(size_t sz);
void *xrealloc(void *p, size_t sz);
void *xcalloc(size_t n, size_t sz);
void release(void *p);
