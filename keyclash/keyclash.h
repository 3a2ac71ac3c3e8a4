// keyclash: finds two keys that no table-driven hash function with maxlen
// table rows can tell apart.  The one header of its library for the
// programs that build on it: the key set, the checked allocators, and the
// check.
#pragma once

#include <cstdint>

#include "keys.h"
#include "misc.h"

// One key dealt into groups by position, each group sorted.  The dealt
// string holds the groups one after another, each but the last ended by a
// NUL; groups past the key's length are empty and left out.  One byte
// comparison of two such strings (a prefix sorting first) then orders keys
// group by group.
struct keysplit {
    uint32_t glen;  // the length of the dealt string
    const unsigned char *group;
};

// Orders two dealt keys group by group: one byte comparison, a prefix
// sorting first.  0 when they conflict.
int cmpsplit(const keysplit &a, const keysplit &b);

// key dealt into groups in buf, which holds 2 * linemax bytes.  Only
// groups 0 .. min(length, groups) - 1 can hold bytes.
keysplit keysplitof(const unsigned char *key, size_t groups, unsigned char *buf);

// A 64-bit mixing function (splitmix64's finalizer): the words of the
// check's hashes come from it.  Inline: the seed's chain and the hashes
// call it a word at a time.
// Its steps between the first shift and the last, for a chain that takes
// those two together: mix(x) is mixend(mixmid(x ^ x >> 30)).
inline uint64_t mixmid(uint64_t x)
{
    x *= 0xbf58476d1ce4e5b9u;
    x ^= x >> 27;
    return x * 0x94d049bb133111ebu;
}

inline uint64_t mixend(uint64_t x)
{
    return x ^ (x >> 31);
}

inline uint64_t mix(uint64_t x)
{
    return mixend(mixmid(x ^ (x >> 30)));
}

// The check's knobs and its count, for the tests: one record a thread, as
// hashgen's threads run checks at once.
struct checktuning {
    // The most slots a part's class table starts with; it grows past them
    // only as classes come.  A test lowers it to make the tables grow.
    size_t slotcap = size_t{1} << 17;
    // The bits of the hash that make a key's tag.  A test clears most of
    // them, so that keys of different classes meet in the table.
    uint32_t tagmask = 0xffffffffu;
    // The entries that the last check in parts scanned: one for each key
    // but those equal to the two before them.
    size_t scanned = 0;
};
extern thread_local constinit checktuning tuning;

struct clash {
    bool found;
    int32_t first, second;  // 1-based line numbers, first < second
};

// The conflict, if any, that a scan of the keys in order meets first: keys
// ordered by group 0, then the later groups in turn, then input position.
clash findclash(const keyset *ks, int32_t maxlen);

// A conflict at maxlen, if any: the first pair the check meets, which
// need not be the one findclash reports.
clash anyclash(const keyset *ks, int32_t maxlen);

// The value of -m: as atoi reads it, clamped to the int range.
int32_t readm(const char *s);

// keyclash's run: -m, the keys on standard input, the first conflict.
// Returns the exit status, 1 for a conflict; exits 2 on a usage error.
int keyclashmain(int argc, char **argv);

// The keys of the last run, which live until the process exits.
extern keyset *runkeys;


