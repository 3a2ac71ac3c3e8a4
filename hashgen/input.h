// The key list of a regular file, read into one buffer by a team of
// threads and split at its line boundaries, read as loadkeys reads a list
// hashgen's way: the keys stay where they lie in the buffer, each newline
// made a NUL.
#pragma once

#include <cstddef>

#include "keyclash.h"

// The buffer the keys lie in, let go with letgo.
struct inputbuf {
    unsigned char *at = nullptr;
};

// The keys of fd from where it stands, into ks (empty), when fd is a
// regular file; false, with nothing read, otherwise or when a read fails
// (loadkeys then reads it, and says how it fails).  A fault of the list
// is the one loadkeys meets first, thrown as its check.
bool filekeys(int fd, keyset *ks, keyload &mode, inputbuf &b, int jobs);

void letgo(inputbuf &b);
