// Case folding for -I: ASCII letters match in either case, so the keys are
// folded to lower case before a function is made for them.
#pragma once

#include <cstdint>

#include "keyclash.h"

// Folds every key to lower case in place, unless two keys are equal but for
// case: then it returns the first such pair by line and leaves the keys as
// they are.  Keys that are equal byte for byte are not such a pair.
clash foldkeys(keyset *ks);
