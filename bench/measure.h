// Measuring commands for the benchmarks: a fixed generator for the inputs,
// runs of a command with its time and peak memory, ours against a
// reference run alternately, the rows of the tables and the count of goals.
#ifndef MEASURE_H
#define MEASURE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A fixed generator, so that the inputs are the same everywhere.
struct rng {
    uint64_t s;
    uint64_t next()
    {
        s += 0x9e3779b97f4a7c15u;
        uint64_t z = s;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
};

struct sample {
    double seconds;  // wall clock
    double cpu;      // user and system time of the command
    long maxrsskb;
};

// Runs argv with standard input from in, standard output to out and
// standard error to /dev/null, LC_ALL=C.  Exits 2 when the command fails
// (status above 1, or a signal).
sample runone(const std::vector<std::string> &argv, const std::string &in,
              const std::string &out = "/dev/null");

struct timing {
    double ours, ref;  // seconds a run; ref 0 when there is none
    long rsskb;        // peak of ours
    int reps;          // runs a sample: each sample is the mean of reps runs
    double ourscpu, refcpu;  // user and system seconds a run, medians too
    // The medians of each sample's ratio of ours to the reference, wall and
    // CPU: the two of a sample run one after the other, so that the
    // machine's changes of speed over a run move both.
    double ratio, cpuratio;
    long refrsskb;  // peak of the reference
    int refreps;    // the reference's runs a sample
};

// Runs ours and ref (if any) alternately, runs samples each, after one run
// of each to warm the page cache; gives the medians.  A command that takes
// less than minsec is run reps times for each sample, with the same reps
// for both, so that each sample lasts at least minsec, the runs of the two
// interleaved; when either is that short, three times the samples.  With
// refin, ref reads refin instead of in (ours on a larger input against
// itself on a smaller one), and each takes its own reps.
timing compare(const std::vector<std::string> &ours, const std::vector<std::string> &ref,
               const std::string &in, int runs, double minsec = 0.25, const std::string &refin = "");

// Runs each of cmds on in once a sample, in turn, runs samples, after one
// run of each to warm the page cache, so that a change of the machine's
// speed over the samples falls on all of them alike; gives the median CPU
// time (user and system) of each.
std::vector<double> cpuinturn(const std::vector<std::vector<std::string>> &cmds, const std::string &in, int runs);

double median(std::vector<double> v);

// The monotonic clock, in seconds.
double now();

// The three load averages of /proc/loadavg and a newline, or "?\n".
std::string loadaverage();

// The last of the cores this process may run on (0 when it cannot tell),
// and the commands spawned while a pin lasts run on that core alone: the
// cores are pinned this way only.
int lastcore();
struct pin {
    explicit pin(int core);
    ~pin();
    pin(const pin &) = delete;
    pin &operator=(const pin &) = delete;
    int core;
    bool held;  // false where the core cannot be set
    std::vector<unsigned char> before;
};
// While an unpin lasts, the process has the cores it had before the pin
// again: for the commands that run beside pinned work on all of them.
struct unpin {
    explicit unpin(const pin &p);
    ~unpin();
    unpin(const unpin &) = delete;
    unpin &operator=(const unpin &) = delete;
    const pin &p;
};

// Runs argv without a shell, standard input from in, output and error to
// the files out and err (err appended to with append; the bench's own
// standard error for an empty err), LC_ALL=C, killed
// after timeout seconds when that is above 0: its exit status, 124 when it
// was killed for the time, -1 when it could not start or ended by another
// signal.
int spawn(const std::vector<std::string> &argv, const std::string &in = "/dev/null",
          const std::string &out = "/dev/null", const std::string &err = "/dev/null", bool append = false,
          int timeout = 0);

bool exists(const std::string &path);
long filesize(const std::string &path);  // -1 when there is none

// The goals: verdict counts one and gives "met" or "MISSED".
const char *verdict(bool ok);
int goalcount();
int missedcount();

// The time table: its head, and a row of ours against the reference with
// the ratio, its goal and its verdict.
void timehead(int runs);
void timerow(const std::string &what, const timing &t, double goal);
// The same without a goal.
void timeinfo(const std::string &what, const timing &t);

// A case of a time table: our command against the reference's (none: ours
// alone) on in, alternately, by compare().  With a goal for the ratio it
// prints a timerow, without one a timeinfo; without a label it prints
// nothing and is measured for the figures derived from it; without our
// command it is a note, its label a line of its own in its place.  Every
// field has a default, so that a case names only the knobs it turns.
struct timecase {
    std::string label{};
    std::vector<std::string> ours{}, ref{};
    std::string in{};
    std::optional<double> goal{};
    timing *keep = nullptr;  // where its timing goes, for the figures derived from it
    int runs = 0;            // samples, 0 for the bench's own
    double minsec = 0.25;    // the least time of a sample's runs, as compare() takes it
    std::string refin{};     // the reference's input, when it is not in
    int loops = 1;           // runs of the program in one of the command: the times are a run's
};
// Runs the cases in order, each with runs samples unless it sets its own,
// and prints their rows.
void timecases(const std::vector<timecase> &cases, int runs);

// Other tables: a title and a row of a value against its goal.
void otherhead(const char *title);
void otherrow(const std::string &what, double value, double goal);

// Writes count distinct words of lower-case letters, 4 to 16 of them after
// a fixed first byte when lead is not 0, to path, unless it exists: the
// word lists of every bench program, from one generator and seed.
void genwords(const std::string &path, size_t count, char lead, uint64_t seed);

// The command line every benchmark program takes: --bin DIR (the built
// programs), --data DIR (the inputs, generated once), --src DIR (the source
// tree), --runs N (samples a case, at least 3).  After --help it exits 0,
// after a wrong argument 2, with a usage line that names the program.
struct benchargs {
    std::string bin = "build-release", data = "build-release/bench-data", src = ".";
    int runs = 7;
};
benchargs readargs(int argc, char **argv, const char *program);

#endif
