// What a loaded function writes through hewritefd, for the build call's
// tests.
#pragma once

#include <cstdio>
#include <string>

#include "hasheval.h"

// The description f writes with flags, or "" with err set when the write
// fails.
inline std::string written(const hefunc *f, int flags, heerror *err)
{
    FILE *tmp = std::tmpfile();
    if (!tmp) {
        err->code = HE_ESYS;
        std::snprintf(err->msg, sizeof err->msg, "no temporary file");
        return "";
    }
    std::string out;
    if (hewritefd(f, fileno(tmp), flags, err) == HE_OK) {
        std::rewind(tmp);
        char buf[65536];
        for (size_t got; (got = std::fread(buf, 1, sizeof buf, tmp)) > 0;)
            out.append(buf, got);
    }
    std::fclose(tmp);
    return out;
}
