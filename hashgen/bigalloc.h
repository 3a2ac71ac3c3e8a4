// Large arrays of hashgen, visited at random.
#pragma once

#include <cstddef>

// An array of bytes from the checked allocator, on huge pages when large
// and the thread asks for them: on huge pages a random visit seldom misses
// the TLB as well as the cache.  Freed with release.
void *bigalloc(size_t bytes);

// Whether bigalloc on this thread asks for huge pages; by default it does.
extern thread_local bool hugepages;
