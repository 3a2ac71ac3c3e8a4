// A description loaded for a benchmark, which stops it when the load
// fails, naming the program.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "hasheval.h"

inline hefunc *loaded(const char *program, const std::string &path, int flags)
{
    hefunc *f = nullptr;
    heerror err;
    if (heload(&f, path.c_str(), flags, &err) != HE_OK) {
        std::fprintf(stderr, "%s: %s: %s\n", program, path.c_str(), err.msg);
        std::exit(2);
    }
    return f;
}
