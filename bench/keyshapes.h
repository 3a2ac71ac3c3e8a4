// Key lists of the shapes the lookup bench times, up to 100,000,000 keys:
// URL-like keys of some 49 bytes and words of some 9, distinct, from a
// fixed generator and seed.
#ifndef KEYSHAPES_H
#define KEYSHAPES_H

#include <cstddef>
#include <cstdint>
#include <string>

enum keyshape { URLS, WORDS };

// Writes count distinct keys of the shape to path, one a line, unless it
// exists (written under another name and renamed, so that a run cut short
// leaves no list that looks whole).
void genkeys(const std::string &path, size_t count, keyshape shape, uint64_t seed);

#endif
