// The seed of a run without -r: drawn from the keys and the options, so
// that the same keys and options give the same function every run.
#pragma once

#include <cstdint>

#include "keyclash.h"

// A seed from 0 to 2147483647 of the key bytes, their order, and what
// else decides the function (options, each folded in as a number).
int32_t keyseed(const keyset *ks, uint64_t options);
