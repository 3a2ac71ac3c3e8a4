// What the keys hold, for the header: the bounds of their lengths and bytes.
#pragma once

#include <cstdint>

#include "keyclash.h"

// A list without keys has the empty length range 1..0, so that the strict
// function rejects every string; keys without bytes get the range 'a'..'a'.
struct keyrange {
    int32_t minklen, maxklen, minchar, maxchar;
};

// The range of ks, scanned by a team of at most jobs threads.
keyrange rangeof(const keyset *ks, int jobs);
