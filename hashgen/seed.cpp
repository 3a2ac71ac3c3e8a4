/*
 * Chains the options, then each key in index order, into one seed.
 */
#include "seed.h"

int32_t keyseed(const keyset *ks, uint64_t options)
{
    seedchain c = seedstart(options);
    for (size_t i = 0, n = keycount(ks); i < n; i++)
        seedkey(c, ks->first[i], keylen(ks, i));
    return seedof(c);
}
