// The peer of the lookup bench: PTHash (a minimal perfect hash, from
// ../shared/peers, built into its own object with the flags its authors
// give) with a permutation array of ceil(log2 n)-bit entries, so that a
// key's value is its index in the list, as ours gives.
#ifndef PEER_H
#define PEER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct peer;

// Whether the peer was found at build time.
bool havepeer();

// The peer for the keys, key i of length len[i] at keys[i], with threads
// threads; saved to path and loaded from it when it is there.  Null
// without the peer.
peer *buildpeer(const std::vector<const void *> &keys, const std::vector<size_t> &len, int threads,
                const std::string &path);
void freepeer(peer *p);

// The minimal perfect hash alone, and through the permutation: the key's
// index.
uint64_t peerhash(const peer *p, const void *key, size_t len);
uint64_t peerindex(const peer *p, const void *key, size_t len);

// Bytes of the hash's structures, and of the permutation.
size_t peerhashbytes(const peer *p);
size_t peerpermbytes(const peer *p);

#endif
