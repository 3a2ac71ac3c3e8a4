// Case folding for -I: ASCII letters match in either case, so the keys are
// folded to lower case before a function is made for them.
#pragma once

#include <cstdint>

#include "keyclash.h"

// Two keys that differ but only in case: then the keys are left as they
// are.  Keys that are equal byte for byte are not such a pair.
struct casepair {
    bool found;
    int32_t first, second;  // 1-based lines, first < second
};

// Folds every key to lower case in place, unless two keys are equal but for
// case: then it returns the first such pair by line.
casepair foldkeys(keyset *ks);
