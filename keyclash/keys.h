// Key set: the keys of a key list in input order, each a NUL-terminated copy
// in a string arena, and the length of the longest.
//
// Key list: one key per line, every line ended by a newline, no NUL in a
// line, and a line with its newline at most 4096 bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "arena.h"

struct keyset {
    unsigned char **first;  // the array of key addresses; null while empty
    unsigned char **limit;  // one past the array's capacity
    unsigned char **last;   // one past the last stored key
    int32_t longest;        // length of the longest key, 0 for none
    arena *text;            // holds the key texts
    // Each key's length, when the keys are a caller's, which hold no NUL
    // and need not end in one, and which the run only reads; null when
    // each key ends at a NUL.
    const size_t *lens = nullptr;
};

// Bytes of one read: a line and its newline must fit in it.
constexpr size_t linemax = 4096;

// hashgen's way of reading a list: a last line without its newline is a
// key, a NUL byte and an over-long line each have their own message, and
// keys that end in a carriage return are counted for a warning.
struct keyload {
    size_t crkeys;  // keys ending in a carriage return
    size_t crline;  // the first of them, 0 for none
    bool unended;   // the last line has no newline
};

// A new empty set, and the keys of stream added to one; readkeys is both.
// With mode, the list is read hashgen's way and mode gets the counts.
keyset *newkeys();
void loadkeys(keyset *ks, FILE *stream, keyload *mode = nullptr);
keyset *readkeys(FILE *stream);
// line holds len bytes as one read of at most linemax bytes returns them:
// ended after its newline, or at linemax bytes, or at the end of input.
void savekey(keyset *ks, unsigned char *line, size_t len);
void freekeys(keyset *ks);

inline size_t keycount(const keyset *ks)
{
    return static_cast<size_t>(ks->last - ks->first);
}

// The length of key i.
inline size_t keylen(const keyset *ks, size_t i)
{
    return ks->lens ? ks->lens[i] : std::strlen(reinterpret_cast<const char *>(ks->first[i]));
}
