// hashgen's run on keys already read: the checks, the choice of maxlen and
// the seed, and the function, described as the run-time library loads it.
// Every end of a run comes back as a status and a line, never an exit; the
// program and the library's build call both run it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "function.h"
#include "hasheval.h"
#include "keyclash.h"

// The limits of the options, for the program's scan and the library's check.
constexpr int32_t mostmaxlen = 4096, mosttries = 1000000, mostjobs = 256;
constexpr double mostratio = 100;

struct buildoptions {
    int d = 0;           // 0: by the key count
    int32_t maxlen = 0;  // 0: the smallest without a conflict
    int32_t seed = 0;
    bool seedgiven = false;
    double ratio = 0;  // 0: the default of d
    int32_t tries = 100;
    bool fold = false;
    int jobs = 0;  // 0: by the key count and the processors
    // Whether to make the function; without it, only the keys' checks and
    // the seed (the recogniser alone).
    bool describe = true;
    // Whether the keys' addresses are wanted after the run; without, they
    // may be let go while the function is made, and the set left empty.
    bool keepkeys = true;
    // Whether the keys, a caller's, may hold a NUL or a newline, which the
    // run then looks for in its first pass over them: it ends at one with
    // status 3, and the caller's own check names the first.
    bool checkkeys = false;
    // Whether a run of one thread takes its large arrays on small pages:
    // huge pages fresh from the system are cleared on the run's one
    // thread, while small ones come back warm from the process's frees.
    bool smallalone = false;
};

// Why a run ended early: hashgen's exit status (1 a refusal, 3 fatal) and
// the line it prints after its name.
struct failure {
    int status = 0;
    std::string line;
};

// The threads a run takes for count keys with jobs given (0 for the
// default, by the processors).
int teamsize(int jobs, size_t count);

// A failed allocation's line, as the run reports it.
extern const char nomemoryline[];

// A failure's line: nomemoryline where even the line found no memory.
inline const char *lineof(const failure &f)
{
    return f.line.empty() ? nomemoryline : f.line.c_str();
}

struct built {
    hefunc *func = nullptr;  // when described; the caller frees it
    uint64_t seedword = 0;   // the seed spread over 64 bits, for the recogniser
};

// f, made for count keys with seed, in the binary encoding, loaded as the
// library loads it; made around g in g's room when f has one, which the
// function then takes.  Throws std::bad_alloc when memory runs out.
hefunc *describe(function &f, size_t count, int32_t seed);

// Builds on ks, which -I folds in place; o gets the defaults the keys
// decide and the seed.  Returns 0, or the status with why filled in; a
// run that fails holds nothing afterwards.  Runs on any thread, any number
// at once, each on keys of its own.
int buildrun(keyset *ks, buildoptions &o, built &b, failure &why);

// The key at line (1-based) as a C string literal, for the messages.
std::string quoted(const keyset *ks, int32_t line);
