// The recogniser: a C file with the keys and PREFIXlookup(s, len), which
// gives the index of a key or -1 for any other bytes, through a hash of
// its own chosen for the keys, and the header that declares it.
#pragma once

#include <string>
#include <string_view>

#include "keyclash.h"
#include "recoghash.h"
#include "write.h"

struct recogniser {
    std::string source;  // the lookup file, NAME.c
    std::string header;  // NAME.h
    std::string prefix;
    bool fold;  // ASCII letters match in either case; the keys are folded
    recogplan plan;
};

// The recogniser's files for the path of its source, which must end in .c
// and whose name holds only letters, digits and ._-+; empty when it does not.
recogniser recogniserof(const std::string &source, std::string_view prefix, bool fold);

void writelookup(output &o, const recogniser &r, const keyset *ks);
void writeheader(output &o, const recogniser &r, const keyset *ks);
