/*
 * Aligns arrays of 4 MiB or more for huge pages, leaving the rest to xmalloc.
 */
#include "bigalloc.h"

#include <cstdlib>

#include <sys/mman.h>

#include "keyclash.h"

thread_local bool hugepages = true;

void *bigalloc(size_t bytes)
{
    constexpr size_t huge = size_t{2} << 20;
    if (bytes < 2 * huge || !hugepages)
        return xmalloc(bytes);
    void *p = nullptr;
    if (posix_memalign(&p, huge, bytes) != 0)
        return xmalloc(bytes);
    // Only advice: if refused, p still serves on small pages.
    madvise(p, bytes, MADV_HUGEPAGE);
    return p;
}
