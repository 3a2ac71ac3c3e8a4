// The limits on the key count and the size of g.
#pragma once

#include <cstddef>
#include <cstdint>

// The most keys whose sum of d values of g below the key count fits an int.
size_t maxkeys(int d);

// The size of g for count keys: ceil(ratio * count) + d, or -1 when that
// is past the int range.
int64_t gsize(size_t count, int d, double ratio);

// The least n at which no two keys are bound to share their positions.
// A key holds a byte at most ceil(maxklen / maxlen) times in one row, so
// that two keys' counts of a byte in a row differ by less than n: tables
// that give the two keys different sums modulo n then exist.
int32_t leastn(int32_t maxklen, int32_t maxlen);

// The size of g a key at the first try, without -c: about what a peeling
// needs, for two tables and for three.
double firstratio(int d);

// How much each failed try raises the ratio of g to the keys.  Two tables
// fail on keys of regular shape, whose sums are far from independent, until
// g is well above the default; three seldom fail twice.
double growth(int d);
