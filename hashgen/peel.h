// The tables and g: random character tables until the keys' positions form
// a peelable hypergraph (a forest when d is 2), then g along the peeling.
#pragma once

#include <cstdint>

#include "function.h"
#include "keyclash.h"

// How the tries size g: the first at ratio entries a key, each failed try
// at grow times the ratio before, up to maxgrowth times the first, and
// never below least entries.  Keys that need more are not helped by more.
constexpr double maxgrowth = 4;

struct sizing {
    double ratio, grow;
    int32_t least;
    // The bits of a vertex's degree in a word of 32, fewer than the edges'
    // numbers leave for tests of a degree that outgrows them; 0 for all
    // they leave.
    int degbits = 0;
};

// The n of a try, 1-based, for count keys of f.
int32_t trysize(const sizing &s, size_t count, int d, int32_t tries);

// Draws tables until the keys' positions form a peelable hypergraph, at
// most tries times, and fills g; f.n and f.tries tell the try that
// succeeded.  Returns false when no try succeeded.  The work is shared by
// at most jobs threads; the function found is the same for any number.
// When the keys lie end to end, each NUL-ended, as a reader of a file
// leaves them, their addresses are let go while the tables are drawn, and
// made again after when keep is set; a failure part way may leave ks
// empty, as keep unset does.  A room from edgeroom for ks and f.d, when
// given, holds the positions, and generate takes it.
bool generate(keyset *ks, function &f, const sizing &s, uint64_t seed, int32_t tries, int jobs, bool keep = true,
              uint32_t **room = nullptr);

// The room of count keys' positions, d a key, its pages touched by a team
// of jobs: made while the seed is drawn, so that the positions find their
// pages ready.  Let go with release.
uint32_t *edgeroom(size_t count, int d, int jobs);
