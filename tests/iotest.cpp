// Input and output at their edges, for hashout and keyclash (hashgen's are
// in hashgencli.cpp): a failed write or read is fatal and says why; hashout
// reads nothing past its description, consumes the white space after it, and
// writes line by line to a terminal.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "run.h"

namespace {

const std::string hashout = HASHOUT, keyclash = KEYCLASH, hashgen = HASHGEN;

// Runs a shell command line with the programs as $1 and $2.
result shell(const std::string &line, const std::string &input = "")
{
    return run("/bin/sh", {"-c", line, "sh", hashout, keyclash}, input);
}

std::string description()
{
    result r = run(hashgen, {"-r", "1"}, "cat\ndog\nemu\nyak\n");
    EXPECT_EQ(r.status, 0);
    return r.out;
}

TEST(io, failuresarefatal)
{
    std::string desc = description();
    struct {
        const char *what, *line;
        std::string input, err;
    } cases[] = {
        {"hashout to a full disk", "\"$1\" > /dev/full", desc,
         "hashout: flushbuf (hashout): check failed: the output can be written (No space left on device); "
         "writing standard output\n"},
        {"hashout to a closed pipe", "trap '' PIPE; { sleep 0.2; \"$1\"; echo $? >&2; } | true", desc,
         "hashout: flushbuf (hashout): check failed: the output can be written (Broken pipe); "
         "writing standard output\n"},
        {"hashout from a directory", "\"$1\" < /", "",
         "hashout: fill (hashout): check failed: the input can be read (Is a directory); "
         "reading the mode flag at byte 0\n"},
        {"hashout from a closed input", "\"$1\" <&-", "",
         "hashout: fill (hashout): check failed: the input can be read (Bad file descriptor); "
         "reading the mode flag at byte 0\n"},
        {"keyclash from a directory", "\"$2\" -m 2 < /", "",
         "keyclash: loadkeys (keys): check failed: the input can be read (Is a directory); at line 1\n"},
        {"keyclash from a closed input", "\"$2\" -m 2 <&-", "",
         "keyclash: loadkeys (keys): check failed: the input can be read (Bad file descriptor); at line 1\n"},
    };
    for (const auto &c : cases) {
        bool pipe = std::string(c.what).find("pipe") != std::string::npos;
        result r = shell(std::string(c.line) + (pipe ? "" : "; echo $? >&2"), c.input);
        EXPECT_EQ(r.err, c.err + "3\n") << c.what;
    }
}

// Two descriptions in one file: each run reads its own and gives back the
// rest, in text and in binary.
TEST(io, nothingreadpastthedescription)
{
    std::string dir = tempdir();
    std::string text = description();
    result bin = run(hashgen, {"-r", "2", "-b"}, "if\nelse\nwhile\n");
    ASSERT_EQ(bin.status, 0);
    result textout = run(hashout, {}, text), binout = run(hashout, {}, bin.out);
    for (const std::string &both : {text + bin.out, bin.out + text, text + text}) {
        writefile(dir + "/two", both);
        result r = shell("{ \"$1\" > " + dir + "/a.c && \"$1\" > " + dir + "/b.c; } < " + dir + "/two");
        EXPECT_EQ(r.status, 0) << r.err;
        bool textfirst = both.starts_with(text);
        bool textsecond = both.ends_with(text);
        EXPECT_EQ(readfile(dir + "/a.c"), textfirst ? textout.out : binout.out);
        EXPECT_EQ(readfile(dir + "/b.c"), textsecond ? textout.out : binout.out);
    }
    // A fatal stop gives back the rest too: the second run starts where
    // the first one failed.
    writefile(dir + "/bad", "0 2 5 x\n0 2 5 4 2.5 1 3 3 97 99 0 7 0 0 1 2 3 4 5\n");
    result r = shell("{ \"$1\" > /dev/null; \"$1\" > /dev/null; } < " + dir + "/bad");
    EXPECT_EQ(r.err, "hashout: readint (hashout): check failed: a decimal integer follows; reading m at byte 6\n"
                     "hashout: writeheader (hashout): check failed: the mode flag is a decimal integer; "
                     "reading the mode flag at byte 0\n");
}

// hashout reading from a pipe that the test holds open, its output to
// /dev/null.
struct piped {
    pid_t pid;
    int feed;
};

piped startpiped()
{
    int p[2];
    if (pipe(p) != 0)
        return {-1, -1};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(p[0], 0);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        close(p[1]);
        execl(hashout.c_str(), hashout.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(p[0]);
    return {pid, p[1]};
}

// Writes all of data, or as much as the reader takes before it is gone.
void feed(int fd, const std::string &data)
{
    for (size_t at = 0; at < data.size();) {
        ssize_t k = write(fd, data.data() + at, data.size() - at);
        if (k <= 0)
            return;
        at += static_cast<size_t>(k);
    }
}

// The exit status once the child ends, or -1 when it still runs after ms
// (-2 when there is no such child).
int waitexit(pid_t pid, int ms)
{
    for (int i = 0; i <= ms; i++) {
        int st;
        pid_t w = waitpid(pid, &st, WNOHANG);
        if (w == pid)
            return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        if (w < 0)
            return -2;
        usleep(1000);
    }
    return -1;
}

// Waits until the reader has taken every byte written to fd.
bool drained(int fd)
{
    for (int i = 0; i < 10000; i++) {
        int left = 0;
        if (ioctl(fd, FIONREAD, &left) != 0 || left == 0)
            return true;
        usleep(1000);
    }
    return false;
}

// The white space after the last value is consumed: on a pipe that stays
// open the run waits for its end or a non-blank byte, however much white
// space comes first.
TEST(io, waitsforthewhitespacetoend)
{
    std::signal(SIGPIPE, SIG_IGN);
    std::string desc = description();
    for (int blanks : {300, 200000}) {
        std::string input = desc + std::string(static_cast<size_t>(blanks), '\n');
        // Every byte read and the pipe still open: it waits, and ends with
        // success when the pipe closes.
        piped open = startpiped();
        ASSERT_GT(open.pid, 0);
        feed(open.feed, input);
        EXPECT_TRUE(drained(open.feed)) << blanks << " blanks";
        EXPECT_EQ(waitexit(open.pid, 200), -1) << blanks << " blanks: ended before its input did";
        close(open.feed);
        EXPECT_EQ(waitexit(open.pid, 10000), 0) << blanks << " blanks";
        // A byte that is not blank ends it while the pipe is still open.
        piped word = startpiped();
        ASSERT_GT(word.pid, 0);
        feed(word.feed, input + "x\n");
        int st = waitexit(word.pid, 10000);
        EXPECT_EQ(st, 0) << blanks << " blanks, then a word";
        if (st == -1)
            kill(word.pid, SIGKILL), waitexit(word.pid, 10000);
        close(word.feed);
    }
}

// On a terminal the comment lines show as their values are read.
TEST(io, terminalgetslines)
{
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int feed[2];
    ASSERT_EQ(pipe(feed), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(feed[0], 0);
        dup2(slave, 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(feed[1]);
        close(master);
        execl(hashout.c_str(), hashout.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(feed[0]);
    close(slave);
    std::string part = "0\n2 5 4 2.5 ";
    ASSERT_EQ(write(feed[1], part.data(), part.size()), static_cast<ssize_t>(part.size()));
    // The lines for d, n and m must come while the input is still open.
    std::string want = "/*\r\n * d=2\r\n * n=5\r\n * m=4\r\n";
    std::string seen;
    for (int i = 0; i < 50 && seen.find(want) == std::string::npos; i++) {
        pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char b[256];
            ssize_t k = read(master, b, sizeof b);
            if (k > 0)
                seen.append(b, static_cast<size_t>(k));
        }
    }
    close(feed[1]);
    int st;
    waitpid(pid, &st, 0);
    close(master);
    EXPECT_NE(seen.find(want), std::string::npos) << seen;
}

}  // namespace
