// Runs a program as a child with the given standard input, and collects its
// exit status and both output streams.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files.h"

// A test that lacks a tool skips itself with the reason; under CI, which
// installs every tool, the lack fails it.  For use in a test body.
inline bool inci()
{
    const char *ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}
#define SKIPORFAIL(why)                    \
    do {                                   \
        if (inci())                        \
            FAIL() << (why) << " (CI=true)"; \
        else                               \
            GTEST_SKIP() << (why);         \
    } while (0)

struct result {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

result run(const std::string &prog, const std::vector<std::string> &args,
           const std::string &input, long memlimit = 0);

// A memory limit for run, or none where the sanitizers need the address
// space.
inline long memlimit(long bytes)
{
#ifdef SANITIZED
    (void)bytes;
    return 0;
#else
    return bytes;
#endif
}

// One of hashout's eight option sets: bit 0 of bits gives -n, bit 1 -s,
// bit 2 -l.
struct optionset {
    bool narrow, strict, withlen;
    std::vector<std::string> args;
};
optionset optionsof(int bits);

// Compiles the C that hashout wrote, source, with the example driver into
// exe; the driver passes the key length when withlen is set.
result compilelookup(const std::string &source, bool withlen, const std::string &exe);

// Under tests/all, which runs the suite once for each build and sets
// HASHTEST_COMPILED to a directory, a clean compile is kept there by what
// it compiled (the compiler, its arguments and the text), with its output
// when it has one: the later builds emit the same text and take it from
// there.  keptcompile gives the entry's path, or "" when nothing is kept;
// fromkept is true when the entry is what's, its output copied to out.
std::string keptcompile(const std::string &what);
bool fromkept(const std::string &path, const std::string &what, const std::string &out = "");
void keepcompile(const std::string &path, const std::string &what, const std::string &out = "");

// run for a program whose output depends on its arguments and input alone,
// kept as a compile is, by the program (its path, size and time), the
// arguments and the input: test processes side by side run it once.  Only
// a clean run (status 0, nothing on standard error) is kept.
result runkept(const std::string &prog, const std::vector<std::string> &args, const std::string &input);

// The value that the compiled lookup exe prints for each key.
std::vector<long> lookup(const std::string &exe, const std::vector<std::string> &keys);

// Keys as a key list: each followed by a newline.
std::string lines(const std::vector<std::string> &keys);

// The binary encoding of descriptions: v as 4 bytes of little-endian two's
// complement, c as the 8 little-endian bytes of its IEEE binary64.
std::string le32(int32_t v);
std::string le64(double c);
