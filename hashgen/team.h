// A team of threads that run one piece of work in step: each member takes
// its share of every stage, and waits at the end of a stage for the others.
#pragma once

#include <algorithm>
#include <barrier>
#include <cstddef>
#include <functional>

struct team {
    int size;
    std::barrier<> *gate;
};

// The end of a stage: returns when every member has reached it.
inline void together(const team &t)
{
    t.gate->arrive_and_wait();
}

// Member i's share of the items from first to last: the items lo to hi,
// one of size nearly equal runs, in order.
struct share {
    size_t lo, hi;
};

inline share shareof(const team &t, int i, size_t first, size_t last)
{
    size_t count = last - first, size = static_cast<size_t>(t.size);
    auto start = [&](size_t k) { return first + count / size * k + std::min(count % size, k); };
    return {start(static_cast<size_t>(i)), start(static_cast<size_t>(i) + 1)};
}

// Runs work(t, i) for i from 0 on a team of at most jobs members, the
// caller's thread as member 0, and returns when all are done.  A team
// smaller than asked for, when the system gives fewer threads, does the
// same work.
void runteam(int jobs, const std::function<void(const team &, int)> &work);
