// The recogniser's own hash, chosen for each key set: the cheapest method
// that gives every key a slot of its own.  Each method is computed here
// for the search and written as the C that the lookup runs, side by side.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "keyclash.h"
#include "write.h"

// A word of four bytes of a token, the j-th from its front or its back.
struct wordkind {
    bool back;
    int j;
};
constexpr size_t mostwords = 8;
using words = std::array<uint32_t, mostwords>;

enum class recogmethod {
    ends,    // the first and last four bytes and the length, one multiply-shift
    ends8,   // the first and last eight bytes and the length, a displacement a bucket
    whole,   // every byte and the length, a displacement a bucket
};

struct recogplan {
    recogmethod how;
    bool fold;            // ASCII letters folded to lower case
    int narrow;           // ends: 0, or the bytes, 1 or 2, read at each end
                          // of every token in place of words, checked whole
    uint32_t mul[mostwords + 2];  // the method's constants
    std::vector<wordkind> kinds;  // the token's words the method reads
    std::vector<size_t> hashed;   // those of them the hash reads
    int bits;             // the slot table holds 1 << bits entries
    int bucketbits;       // ends8, whole: 1 << bucketbits buckets
    std::vector<uint32_t> slot;      // each slot's key, or the key count for none
    std::vector<uint8_t> disp;       // each bucket's displacement
    std::vector<uint32_t> slotword;  // whole: each key's word of the slot, its check
    size_t tries;                    // constants drawn before these
};

// Key i of the set, and its length.
const unsigned char *keyat(const keyset *ks, size_t i);
size_t keylength(const keyset *ks, size_t i);

// The lengths of the shortest key and the longest.
struct lengths {
    size_t shortest, longest;
};
lengths lengthsof(const keyset *ks);

// The plan for the keys, folded already under fold: the first method that
// separates them, its constants drawn from seed.
recogplan planrecogniser(const keyset *ks, bool fold, uint64_t seed);

// A 32-bit word as a C constant.
std::string hexword(uint32_t v);

// What the plan's hash reads and how, for -v and the file's comment.
std::string methodname(const recogplan &p);

// Whether the check reads the key's words at the token's offsets, which
// reach past the bytes of a key shorter than the token.
bool readswords(const recogplan &p);

// The helpers the lookup calls, static C functions named with prefix.
void writehelpers(output &o, const recogplan &p, const std::string &prefix, size_t maxklen);

// The lookup's locals, and its statements between the length test and the
// check, which leave the token's slot in i.
std::string hashlocals(const recogplan &p);
void writehash(output &o, const recogplan &p, const std::string &prefix, size_t minklen);

// A key's entry in the pool: the slot word of whole, the key's index and
// its length, each little-endian in the bytes its largest value needs,
// then the key's bytes and a NUL.  A slot holds where its key's bytes
// start.
struct entry {
    size_t checkbytes, indexbytes, lengthbytes;
};
entry entryof(const recogplan &p, size_t count, size_t maxklen);
size_t entryhead(const entry &e);

// The check of the key whose bytes start at pool offset i against the
// token, then its index: the key's words at the token's offsets and its
// length, then its bytes where the words do not hold them all.
void writecheck(output &o, const recogplan &p, const std::string &prefix, const entry &e, size_t minklen,
                size_t maxklen);


