// Bytes through a pipe, written from a thread, for the loads from a
// descriptor: what the load took is what the writer wrote less what was
// left in the pipe.
#pragma once

#include <csignal>
#include <string>
#include <thread>

#include <unistd.h>

// Calls load(fd) on the read end of a pipe that carries input and then
// ends; *taken is the bytes the load read.
template <typename F>
int throughpipe(const std::string &input, F load, size_t *taken = nullptr)
{
    int fd[2];
    if (pipe(fd) != 0)
        return -1;
    // A load that stops early leaves the writer a closed pipe.
    std::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] {
        size_t done = 0;
        while (done < input.size()) {
            ssize_t w = write(fd[1], input.data() + done, input.size() - done);
            if (w <= 0)
                break;
            done += static_cast<size_t>(w);
        }
        close(fd[1]);
    });
    int rc = load(fd[0]);
    size_t left = 0;
    char buf[65536];
    for (ssize_t got; (got = read(fd[0], buf, sizeof buf)) > 0;)
        left += static_cast<size_t>(got);
    close(fd[0]);
    writer.join();
    if (taken)
        *taken = input.size() - left;
    return rc;
}
