#include "arena.h"

#include <cstring>

#include "misc.h"

arena *arenanew()
{
    return static_cast<arena *>(xcalloc(1, sizeof(arena)));
}

// A block starts with a copy of the record as it stood before the block was
// opened, so each block's newest field links to the block before it.  A
// request too large for a fresh block gets a block of its own size.
unsigned char *arenaalloc(arena *a, size_t len)
{
    if (len > static_cast<size_t>(a->end - a->next)) {
        size_t size = arenablock;
        if (len > arenablock - sizeof(arena))
            size = sizeof(arena) + len;
        auto *b = static_cast<unsigned char *>(xmalloc(size));
        std::memcpy(b, a, sizeof(arena));
        a->newest = b;
        a->next = b + sizeof(arena);
        a->end = b + size;
    }
    unsigned char *p = a->next;
    a->next += len;
    return p;
}

void arenafree(arena *a)
{
    unsigned char *b = a->newest;
    while (b) {
        arena head;
        std::memcpy(&head, b, sizeof head);
        release(b);
        b = head.newest;
    }
    release(a);
}
