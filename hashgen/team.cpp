#include "team.h"

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

void runteam(int jobs, const std::function<void(const team &, int)> &work)
{
    team t{};
    // The members started wait here for the team's size: it is known only
    // once the system has given or refused each thread.
    std::atomic<int> size{0};
    std::vector<std::thread> members;
    try {
        members.reserve(static_cast<size_t>(jobs > 1 ? jobs - 1 : 0));
        for (int i = 1; i < jobs; i++)
            members.emplace_back([&t, &size, &work, i] {
                size.wait(0);
                if (size.load() > 0)
                    work(t, i);
            });
    } catch (const std::exception &) {
        // Fewer members: each takes a larger share.
    }
    std::optional<std::barrier<>> gate;
    try {
        gate.emplace(static_cast<std::ptrdiff_t>(members.size() + 1));
    } catch (...) {
        // No room for the barrier: the members started leave at once.
        size.store(-1);
        size.notify_all();
        for (std::thread &m : members)
            m.join();
        throw;
    }
    t = {static_cast<int>(members.size() + 1), &*gate};
    size.store(t.size);
    size.notify_all();
    work(t, 0);
    for (std::thread &m : members)
        m.join();
}
