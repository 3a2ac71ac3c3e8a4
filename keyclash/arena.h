// String arena: key texts in large blocks, handed out as consecutive,
// unaligned byte ranges that are never freed one by one.
#pragma once

#include <cstddef>

struct arena {
    unsigned char *newest;  // the block opened last; null before the first
    unsigned char *next;    // next free byte in newest
    unsigned char *end;     // one past the last byte of newest
};

constexpr size_t arenablock = 8192;

arena *arenanew();
unsigned char *arenaalloc(arena *a, size_t len);
void arenafree(arena *a);
