#include "sizes.h"

#include <climits>
#include <cmath>

// g[f0] + ... + g[f(d-1)], each below the key count m, must fit an int.
size_t maxkeys(int d)
{
    return static_cast<size_t>(INT_MAX) / static_cast<size_t>(d) + 1;
}

int64_t gsize(size_t count, int d, double ratio)
{
    double n = std::ceil(ratio * static_cast<double>(count)) + d;
    if (!(n <= INT_MAX))
        return -1;
    return static_cast<int64_t>(n);
}

int32_t leastn(int32_t maxklen, int32_t maxlen)
{
    return (maxklen + maxlen - 1) / maxlen + 1;
}

double firstratio(int d)
{
    return d == 2 ? 2.09 : 1.23;
}

double growth(int d)
{
    return d == 2 ? 1.4 : 1.05;
}
