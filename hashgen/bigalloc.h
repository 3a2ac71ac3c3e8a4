// Large arrays of hashgen, visited at random.
#pragma once

#include <cstddef>

// An array of bytes from the checked allocator, on huge pages when large:
// on huge pages a random visit seldom misses the TLB as well as the cache.
// Freed with release.
void *bigalloc(size_t bytes);
