/*
 * Runs commands as child processes, measures their wall time, CPU time and peak memory, and prints
 * the results against goals. timecases passes each case to compare, which takes samples through
 * interleave and runone and reduces them to medians; the row printers then judge them. verdict
 * keeps the running count of goals and misses, so the totals are complete only after the last row.
 * Helpers for core affinity, arguments and generated word lists stand beside these.
 */
#include "measure.h"

#include "child.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unordered_set>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// Changed in verdict alone; goalcount and missedcount read them.
int goals = 0, missed = 0;

// One sample of each: reps runs of a and rreps of b (none without b),
// spread evenly among each other (a b a b ..., b a b b a b ...), so that a
// change of the machine's speed within the sample falls on both alike.
// The mean time a run of each, the peak of each.
void interleave(const std::vector<std::string> &a, const std::string &ain, int reps, sample &sa,
                const std::vector<std::string> &b, const std::string &bin, int rreps, sample &sb)
{
    sa = sb = sample{0, 0, 0};
    // Run i of a is due at (2i + 1) / (2 reps) of the sample, run j of b likewise, compared by
    // cross-multiplying to stay in integers. One a and three b: a is due at 1/2, b at 1/6, 1/2 and
    // 5/6; a wins the tie, so the order is b a b b.
    for (int i = 0, j = 0; i < reps || j < rreps;) {
        // Each run takes the middle of its share of the sample; the one due
        // first runs next.
        bool first = j == rreps || (i < reps && static_cast<long>(2 * i + 1) * rreps <= static_cast<long>(2 * j + 1) * reps);
        sample s = first ? runone(a, ain) : runone(b, bin);
        sample &t = first ? sa : sb;
        t.seconds += s.seconds;
        t.cpu += s.cpu;
        t.maxrsskb = std::max(t.maxrsskb, s.maxrsskb);
        (first ? i : j)++;
    }
    // The times were summed and become means here, while the peak stays a maximum. The test on n
    // avoids dividing by zero when there is no b.
    for (auto [t, n] : {std::pair<sample *, int>{&sa, reps}, {&sb, rreps}})
        if (n > 0) {
            t->seconds /= n;
            t->cpu /= n;
        }
}

}  // namespace

double now()
{
    timespec t;
    // The monotonic clock does not jump when the system's time of day is set, so differences of
    // two calls are sound durations.
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

namespace {

ended runin(const std::vector<std::string> &argv, const std::string &in, const std::string &out,
            const std::string &err, bool append = false, int timeout = 0)
{
    child c;
    c.argv = argv;
    c.in = in, c.out = out, c.err = err, c.append = append, c.timeout = timeout;
    // A fixed locale keeps behaviour that depends on it, such as sort order, the same on
    // differently configured machines.
    c.env = {"LC_ALL=C"};
    return runchild(c);
}

}  // namespace

sample runone(const std::vector<std::string> &argv, const std::string &in, const std::string &out)
{
    ended e = runin(argv, in, out, "/dev/null");
    // Status 1 is accepted as a normal end. Anything else stops the whole benchmark, so that the
    // time of a failed run never enters a median.
    if (e.status < 0 || e.status > 1) {
        std::fprintf(stderr, "bench: %s failed\n", argv[0].c_str());
        std::exit(2);
    }
    return {e.wall, e.cpu, e.maxrsskb};
}

int spawn(const std::vector<std::string> &argv, const std::string &in, const std::string &out,
          const std::string &err, bool append, int timeout)
{
    ended e = runin(argv, in, out, err, append, timeout);
    // A run that passed its timeout gives 124, the status timeout(1) uses, whatever the child's
    // own status was.
    return e.late ? 124 : e.status;
}

timing compare(const std::vector<std::string> &ours, const std::vector<std::string> &ref,
               const std::string &in, int runs, double minsec, const std::string &refin)
{
    const std::string &rin = refin.empty() ? in : refin;
    // The last command's output, or fresh inputs, written back now and not
    // during the runs.
    sync();
    auto repsfor = [minsec](double first) {
        // With minsec 0.25, a first run of 0.1 s gives ceil(2.5) = 3 runs a sample. The floor of
        // 1e-4 s caps the count at 2,500 there and avoids dividing by zero.
        return first >= minsec ? 1 : static_cast<int>(std::ceil(minsec / std::max(first, 1e-4)));
    };
    // These runs only set the repetitions and are not kept as samples; they also bring programs
    // and inputs into the page cache. Without a reference, ours stands in for its time.
    double first = runone(ours, in).seconds, reffirst = ref.empty() ? first : runone(ref, rin).seconds;
    int reps = repsfor(first), refreps = repsfor(reffirst);
    // On the same input both sides run equally often, by the larger need. With an input of its
    // own, the reference keeps its own count.
    if (refin.empty())
        reps = refreps = std::max(reps, refreps);
    timing t{};
    // Short commands' samples move more from run to run: three times as
    // many of them when either is short.
    int samples = std::max(reps, refreps) > 1 ? 3 * runs : runs;
    std::vector<double> a, b, acpu, bcpu, ratio, cpuratio;
    for (int i = 0; i < samples; i++) {
        sample s, r;
        interleave(ours, in, reps, s, ref, rin, ref.empty() ? 0 : refreps, r);
        a.push_back(s.seconds);
        acpu.push_back(s.cpu);
        t.rsskb = std::max(t.rsskb, s.maxrsskb);
        if (!ref.empty()) {
            b.push_back(r.seconds);
            bcpu.push_back(r.cpu);
            t.refrsskb = std::max(t.refrsskb, r.maxrsskb);
            // The ratio is taken within a sample, whose runs were interleaved, so a slow spell of
            // the machine largely cancels out. The median of these can differ from the ratio of
            // the two medians.
            ratio.push_back(s.seconds / r.seconds);
            // A very short command may report no CPU time at all; the floor keeps the division
            // defined.
            cpuratio.push_back(s.cpu / std::max(r.cpu, 1e-6));
        }
    }
    t.ours = median(a);
    t.ourscpu = median(acpu);
    t.reps = reps;
    // Without a reference these fields stay zero, as t was initialized.
    if (!ref.empty()) {
        t.ref = median(b);
        t.refcpu = median(bcpu);
        t.ratio = median(ratio);
        t.cpuratio = median(cpuratio);
        t.refreps = refreps;
    }
    return t;
}

std::vector<double> cpuinturn(const std::vector<std::vector<std::string>> &cmds, const std::string &in, int runs)
{
    sync();
    // One unrecorded run of each command first, so that the first round does not pay for cold
    // caches.
    for (const auto &c : cmds)
        runone(c, in);
    std::vector<std::vector<double>> cpu(cmds.size());
    // Every command runs once a round, so drift in the machine's speed spreads over all of them.
    // runs must be at least 1, as median needs a value; the results keep the order of cmds.
    for (int i = 0; i < runs; i++)
        for (size_t k = 0; k < cmds.size(); k++)
            cpu[k].push_back(runone(cmds[k], in).cpu);
    std::vector<double> m;
    for (const auto &v : cpu)
        m.push_back(median(v));
    return m;
}

double median(std::vector<double> v)
{
    // v is a copy, so the caller's samples keep their order, on which pairing by index relies. It
    // must not be empty. {4, 1, 3} gives 3, and {1, 2, 4, 10} gives (2 + 4) / 2 = 3.
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string loadaverage()
{
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    if (!(f >> a >> b >> c))
        return "?\n";
    return a + " " + b + " " + c + "\n";
}

int lastcore()
{
    cpu_set_t mine;
    int last = 0;
    // Later cores overwrite earlier ones, which leaves the highest the process may use, or 0 when
    // the mask cannot be read.
    if (sched_getaffinity(0, sizeof mine, &mine) == 0)
        for (int c = 0; c < CPU_SETSIZE; c++)
            if (CPU_ISSET(c, &mine))
                last = c;
    return last;
}

namespace {

bool onlyon(int core)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0;
}

}  // namespace

pin::pin(int c) : core(c), held(false), before(sizeof(cpu_set_t))
{
    // The old mask is saved before the new one is set, and held is true only when both succeed, so
    // the destructor never restores a mask that was not read.
    held = sched_getaffinity(0, sizeof(cpu_set_t), reinterpret_cast<cpu_set_t *>(before.data())) == 0 && onlyon(core);
}

pin::~pin()
{
    if (held)
        sched_setaffinity(0, sizeof(cpu_set_t), reinterpret_cast<const cpu_set_t *>(before.data()));
}

// Gives back the mask saved by the pin for this object's lifetime, after which the destructor pins
// to the same core again. Both do nothing when the pin did not take hold.
unpin::unpin(const pin &q) : p(q)
{
    if (p.held)
        sched_setaffinity(0, sizeof(cpu_set_t), reinterpret_cast<const cpu_set_t *>(p.before.data()));
}

unpin::~unpin()
{
    if (p.held)
        onlyon(p.core);
}

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

long filesize(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

const char *verdict(bool ok)
{
    // Each call counts one more goal, so it must be called once for each judged row.
    goals++;
    missed += !ok;
    return ok ? "met" : "MISSED";
}

int goalcount()
{
    return goals;
}

int missedcount()
{
    return missed;
}

void timehead(int runs)
{
    std::printf("\nTime: medians of %d samples, ours and the reference alternately; a command shorter than "
                "0.25 s is run\n\"reps\" times a sample, its runs and the reference's interleaved, a sample is their mean, "
                "and a row\nwith one takes %d samples.  ratio = the median of the samples' ours / reference, lower "
                "is better.\n",
                runs, 3 * runs);
    std::printf("%-52s %10s %10s %5s %8s %8s %10s  %s\n", "case", "ours ms", "ref ms", "reps", "ratio",
                "goal <=", "ours MiB", "result");
}

void timerow(const std::string &what, const timing &t, double goal)
{
    std::printf("%-52s %10.1f %10.1f %5d %8.3f %8.2f %10.1f  %s\n", what.c_str(), t.ours * 1e3, t.ref * 1e3,
                t.reps, t.ratio, goal, t.rsskb / 1024.0, verdict(t.ratio <= goal));
}

// Leaves the goal column blank and does not call verdict, so the row adds nothing to the goal
// counts.
void timeinfo(const std::string &what, const timing &t)
{
    std::printf("%-52s %10.1f %10.1f %5d %8.3f %8s %10.1f  %s\n", what.c_str(), t.ours * 1e3, t.ref * 1e3, t.reps,
                t.ratio, "", t.rsskb / 1024.0, "information");
}

void timecases(const std::vector<timecase> &cases, int runs)
{
    for (const timecase &c : cases) {
        // An entry without a command is a heading among the rows.
        if (c.ours.empty()) {
            std::printf("%s\n", c.label.c_str());
            continue;
        }
        timing t = compare(c.ours, c.ref, c.in, c.runs > 0 ? c.runs : runs, c.minsec, c.refin);
        // Turns the time of a run into that of one of its loops. Both sides are divided alike, so
        // the ratios need no change.
        for (double *x : {&t.ours, &t.ref, &t.ourscpu, &t.refcpu})
            *x /= c.loops;
        if (c.keep)
            *c.keep = t;
        // A case without a label prints no row; it is run for the timing stored through keep,
        // which a caller can report in its own way.
        if (c.label.empty())
            continue;
        if (c.goal)
            timerow(c.label, t, *c.goal);
        else
            timeinfo(c.label, t);
    }
}

void otherhead(const char *title)
{
    std::printf("\n%s\n%-52s %10s %10s  %s\n", title, "case", "measured", "goal <=", "result");
}

void otherrow(const std::string &what, double value, double goal)
{
    std::printf("%-52s %10.2f %10.2f  %s\n", what.c_str(), value, goal, verdict(value <= goal));
}

benchargs readargs(int argc, char **argv, const char *program)
{
    benchargs a;
    for (int i = 1; i < argc; i++) {
        std::string o = argv[i];
        // An option given last, with no value after it, matches no branch and ends in the usage
        // text with status 2.
        bool help = o == "--help" || o == "-h", value = i + 1 < argc;
        if (!help && value && o == "--bin")
            a.bin = argv[++i];
        else if (!help && value && o == "--data")
            a.data = argv[++i];
        else if (!help && value && o == "--src")
            a.src = argv[++i];
        else if (!help && value && o == "--runs" && std::atoi(argv[i + 1]) > 0)
            a.runs = std::max(3, std::atoi(argv[++i]));
        else {
            std::fprintf(help ? stdout : stderr,
                         "usage: %s [--bin DIR] [--data DIR] [--runs N] [--src DIR]\n"
                         "  --bin DIR   the built programs (build-release)\n"
                         "  --data DIR  where the inputs are generated, once (build-release/bench-data)\n"
                         "  --runs N    samples a case, at least 3 (7)\n"
                         "  --src DIR   the source tree (.)\n",
                         program);
            std::exit(help ? 0 : 2);
        }
    }
    return a;
}

// The words, one a line, until count of them differ.
void genwords(const std::string &path, size_t count, char lead, uint64_t seed)
{
    // An existing file is kept whatever its count, lead or seed, so it must be deleted for a
    // change of these to take effect.
    if (exists(path))
        return;
    rng r{seed};
    std::unordered_set<std::string> seen;
    seen.reserve(count);
    std::string out, w;
    while (seen.size() < count) {
        w.clear();
        if (lead)
            w += lead;
        // The length drawn, 4 to 16, includes the lead letter when there is one.
        for (uint32_t len = 4 + r.below(13); w.size() < len;)
            w += static_cast<char>('a' + r.below(26));
        // Only a word not seen before is written, so the file has exactly count lines, all
        // different.
        if (seen.insert(w).second) {
            out += w;
            out += '\n';
        }
    }
    std::ofstream(path, std::ios::binary) << out;
}
