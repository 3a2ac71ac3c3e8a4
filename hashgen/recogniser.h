// The recogniser: a C file with the key table and PREFIXlookup(s, len),
// which gives the index of a key or -1 for any other bytes, and the header
// that declares it.  The lookup includes hashout's function from a file
// beside it, so that the compiler can inline it.
#pragma once

#include <string>
#include <string_view>

#include "keyclash.h"
#include "write.h"

struct recogniser {
    std::string source;    // the lookup file, NAME.c
    std::string header;    // NAME.h
    std::string hashfile;  // what it includes: NAME_hash.c, without the directory
    std::string prefix;
    bool fold;  // ASCII letters match in either case; the keys are folded
};

// The recogniser's files for the path of its source, which must end in .c
// and whose name holds only letters, digits and ._-+; empty when it does not.
recogniser recogniserof(const std::string &source, std::string_view prefix, bool fold);

void writelookup(output &o, const recogniser &r, const keyset *ks);
void writeheader(output &o, const recogniser &r, const keyset *ks);
