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

// Member i's share of count items: one of size nearly equal runs, in order.
inline size_t sharestart(const team &t, int i, size_t count)
{
    return count / static_cast<size_t>(t.size) * static_cast<size_t>(i) +
           std::min(count % static_cast<size_t>(t.size), static_cast<size_t>(i));
}

// Runs work(t, i) for i from 0 on a team of at most jobs members, the
// caller's thread as member 0, and returns when all are done.  A team
// smaller than asked for, when the system gives fewer threads, does the
// same work.
void runteam(int jobs, const std::function<void(const team &, int)> &work);
