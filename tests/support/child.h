// Runs a program as a child without a shell, its standard streams from and
// to files: its status, its times and its peak memory.  The one runner of
// the tests and the bench.
#pragma once

#include <string>
#include <vector>

struct child {
    std::vector<std::string> argv;  // argv[0] looked up on PATH when it has no '/'
    std::string in = "/dev/null", out = "/dev/null";
    std::string err = "/dev/null";  // "" for the caller's own standard error
    bool append = false;            // err appended to, not truncated
    std::vector<std::string> env;   // NAME=value, over the caller's environment
    long memlimit = 0;              // bytes of address space; 0 for no limit
    double timeout = 0;             // seconds until it is killed; 0 for none
};

struct ended {
    bool started = false;
    int status = -1;    // its exit status; -1 when it did not start, a signal ended it or no wait saw it end
    int signal = 0;     // the signal that ended it, or 0
    bool late = false;  // killed for the time
    double wall = 0, cpu = 0;  // seconds; cpu is its user and system time
    long maxrsskb = 0;
};

ended runchild(const child &c);

// The first executable called name on PATH, or "" when there is none.
std::string onpath(const std::string &name);
