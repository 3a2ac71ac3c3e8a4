#include "child.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace {

double monotonic()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double seconds(const timeval &t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// The caller's environment with c's entries in place of those they name.
std::vector<char *> environment(const child &c)
{
    std::vector<char *> env;
    for (char **e = environ; *e; e++) {
        bool replaced = false;
        for (const auto &s : c.env)
            replaced = replaced || std::strncmp(*e, s.c_str(), s.find('=') + 1) == 0;
        if (!replaced)
            env.push_back(*e);
    }
    for (const auto &s : c.env)
        env.push_back(const_cast<char *>(s.c_str()));
    env.push_back(nullptr);
    return env;
}

int erropen(const child &c)
{
    return O_WRONLY | O_CREAT | (c.append ? O_APPEND : O_TRUNC);
}

// Forked, for a memory limit, which only the child can set before its exec.
pid_t forked(const child &c, const std::string &path, char *const *argv, char *const *env)
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    int i = open(c.in.c_str(), O_RDONLY), o = open(c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = c.err.empty() ? 2 : open(c.err.c_str(), erropen(c), 0644);
    if (i < 0 || o < 0 || e < 0)
        _exit(126);
    dup2(i, 0);
    dup2(o, 1);
    dup2(e, 2);
    struct rlimit rl = {static_cast<rlim_t>(c.memlimit), static_cast<rlim_t>(c.memlimit)};
    setrlimit(RLIMIT_AS, &rl);
    execve(path.c_str(), argv, env);
    _exit(127);
}

// Spawned otherwise: a fork would copy the page tables of a caller that
// holds large inputs, and the copy would count as the child's time.
int spawned(const child &c, const std::string &path, char *const *argv, char *const *env, pid_t &pid)
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, c.in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!c.err.empty())
        posix_spawn_file_actions_addopen(&fa, 2, c.err.c_str(), erropen(c), 0644);
    int e = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv, env);
    posix_spawn_file_actions_destroy(&fa);
    return e;
}

}  // namespace

std::string onpath(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos)
            end = dirs.size();
        std::string full = (end == at ? std::string(".") : dirs.substr(at, end - at)) + "/" + name;
        if (access(full.c_str(), X_OK) == 0)
            return full;
        at = end + 1;
    }
    return "";
}

ended runchild(const child &c)
{
    ended r;
    if (c.argv.empty())
        return r;
    // argv[0] itself when it has a '/' or is not on PATH.
    std::string path = c.argv[0], found = path.find('/') == std::string::npos ? onpath(path) : "";
    if (!found.empty())
        path = found;
    std::vector<char *> argv;
    for (const auto &a : c.argv)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> env = environment(c);
    double t0 = monotonic();
    pid_t pid = -1;
    if (c.memlimit > 0)
        pid = forked(c, path, argv.data(), env.data());
    else if (spawned(c, path, argv.data(), env.data(), pid) != 0)
        pid = -1;
    if (pid < 0)
        return r;
    r.started = true;
    int st = 0;
    struct rusage ru{};
    // With a timeout, polled: one child is waited for at a time.
    double end = t0 + c.timeout;
    pid_t got;
    while ((got = wait4(pid, &st, c.timeout > 0 ? WNOHANG : 0, &ru)) == 0 || (got < 0 && errno == EINTR)) {
        if (got < 0)
            continue;
        if (!r.late && monotonic() > end) {
            kill(pid, SIGKILL);
            r.late = true;
        }
        usleep(1000);
    }
    // A child lost to the wait has no status to give.
    if (got < 0)
        return r;
    r.wall = monotonic() - t0;
    r.cpu = seconds(ru.ru_utime) + seconds(ru.ru_stime);
    r.maxrsskb = ru.ru_maxrss;
    if (WIFEXITED(st))
        r.status = WEXITSTATUS(st);
    else if (WIFSIGNALED(st))
        r.signal = WTERMSIG(st);
    return r;
}
