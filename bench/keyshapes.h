// Key lists of the shapes the lookup bench times, up to 100,000,000 keys:
// URL-like keys of some 49 bytes and words of some 9, distinct, from a
// fixed generator and seed.
#ifndef KEYSHAPES_H
#define KEYSHAPES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum keyshape { URLS, WORDS };

// Writes count distinct keys of the shape to path, one a line, unless it
// exists (written under another name and renamed, so that a run cut short
// leaves no list that looks whole).
void genkeys(const std::string &path, size_t count, keyshape shape, uint64_t seed);

// The sizes of the sets, HEBENCH_KEYS: counts of 1,024 to 200,000,000
// separated by commas, 10,000,000 by default; program names a wrong one.
std::vector<size_t> sizes(const char *program);

// A size as the lists' names give it: 10M, or the count.
std::string name(size_t keys);

#endif
