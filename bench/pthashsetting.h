// The setting of PTHash that the benches build with: dense partitioned,
// lambda 7, alpha 0.94, minimal, seed 1.  Include after pthash.hpp.
#pragma once

#include <cstdint>

inline pthash::build_configuration pthashsetting(int threads)
{
    pthash::build_configuration c;
    c.lambda = 7;
    c.alpha = 0.94;
    c.minimal = true;
    c.verbose = false;
    c.dense_partitioning = true;
    c.avg_partition_size = 3000;
    c.num_threads = static_cast<uint64_t>(threads);
    c.seed = 1;
    return c;
}
