// hashgen's build of large sets against BBHash's (and PTHash's) on the
// same keys: distinct URL-like keys of some 49 bytes, one thread and six,
// each build a process of its own (hashgen -b -j N < keys > /dev/null;
// peerbuild, BBHash from its header with gamma 2, PTHash with its
// authors' setting), rounds of all of them in turn, the wall time and peak
// memory their medians and each ratio the median of the rounds'; and
// hashgen's peak beyond the keys' bytes, a key, against its goal.
//
//   scalebench [--bin DIR] [--data DIR] [--runs N] [--src DIR]
//
// The set sizes are HEBENCH_KEYS, counts separated by commas (10000000 by
// default; 10000000,100000000 for 100M keys too).  One-thread builds run
// on the first core this process may use, the others on its cores.
// Exits 1 when a goal is missed.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "keyshapes.h"
#include "measure.h"

namespace {

const int most = 6;  // the threads of the many-thread builds

// A build: its label, the peer (empty for hashgen) and its threads; a
// one-thread build runs on one core.
struct build {
    const char *label;
    const char *peer;
    int threads;
};

enum { OURS1, OURS6, BB1, BB6, PT1, PT6 };
const build builds[] = {
    {"hashgen -b -j 1", "", 1},
    {"hashgen -b -j 6", "", most},
    {"BBHash, 1 thread", "bbhash", 1},
    {"BBHash, 6 threads", "bbhash", most},
#ifdef HAVE_PTHASH
    {"PTHash, 1 thread", "pthash", 1},
    {"PTHash, 6 threads", "pthash", most},
#endif
};
const int nbuilds = sizeof builds / sizeof builds[0];

// A goal row: ours against the reference at every size of at least
// from keys; below that, or with goal 0, for information.
struct row {
    const char *label;
    int ours, ref;
    size_t from;
    double goal;
};

const row rows[] = {
    {"hashgen -j 6 / BBHash, 6 threads", OURS6, BB6, 10000000, 1.0},
    {"hashgen -j 1 / BBHash, 1 thread", OURS1, BB1, 0, 0},
    {"hashgen -j 6 / -j 1 (speed-up >= 4x)", OURS6, OURS1, 100000000, 0.25},
    {"BBHash 6 threads / 1 thread", BB6, BB1, 0, 0},
#ifdef HAVE_PTHASH
    {"hashgen -j 6 / PTHash, 6 threads", OURS6, PT6, 0, 0},
    {"hashgen -j 1 / PTHash, 1 thread", OURS1, PT1, 0, 0},
#endif
};

// A memory goal: the build's median peak less the key file's bytes, over
// the key count, at most goal at every size of at least from keys.
struct memrow {
    const char *label;
    int build;
    size_t from;
    double goal;
};

const memrow memrows[] = {
    {"hashgen -j 6, peak beyond the keys' bytes, B/key", OURS6, 10000000, 24},
    {"hashgen -j 1, peak beyond the keys' bytes, B/key", OURS1, 10000000, 24},
};

// The file read once, so that every build finds it in the page cache.
void warm(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY);
    std::vector<char> buf(size_t{1} << 22);
    while (fd >= 0 && read(fd, buf.data(), buf.size()) > 0) {
    }
    if (fd >= 0)
        close(fd);
}

std::vector<std::string> command(const benchargs &a, const build &b, bool check)
{
    if (*b.peer == '\0')
        return {a.bin + "/hashgen", "-b", "-j", std::to_string(b.threads)};
    std::vector<std::string> c = {a.bin + "/bench/peerbuild", b.peer, std::to_string(b.threads), a.data};
    if (check)
        c.push_back("check");
    return c;
}

}  // namespace

int main(int argc, char **argv)
{
    benchargs args = readargs(argc, argv, "scalebench");
    cpu_set_t all;
    CPU_ZERO(&all);
    sched_getaffinity(0, sizeof all, &all);
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &all))
        first++;
#ifndef HAVE_BBHASH
    std::printf("\n(no ../shared/peers/bbhash at build time: the builds against BBHash are left out)\n");
    return 0;
#endif
#ifndef HAVE_PTHASH
    std::printf("\n(no ../shared/peers/pthash at build time: PTHash's builds are left out)\n");
#endif
    if (CPU_COUNT(&all) < most)
        std::printf("\n(%d cores for %d threads: the many-thread builds share them)\n", CPU_COUNT(&all), most);
    mkdir(args.data.c_str(), 0755);
    for (size_t keys : sizes("scalebench")) {
        std::string list = args.data + "/urls" + name(keys), out = args.data + "/scale.bin";
        genkeys(list, keys, URLS, 21);
        warm(list);
        double keybytes = static_cast<double>(filesize(list));
        // Each build once, checked, before the rounds: hashgen's output is
        // read back by nothing here, its status is.
        for (const build &b : builds) {
            std::optional<pin> one;
            if (b.threads == 1)
                one.emplace(first);
            if (spawn(command(args, b, true), list, out) != 0) {
                std::fprintf(stderr, "scalebench: %s failed on %s\n", b.label, list.c_str());
                return 2;
            }
        }
        std::remove(out.c_str());
        std::vector<sample> s[nbuilds];
        for (int r = 0; r < args.runs; r++)
            for (int i = 0; i < nbuilds; i++) {
                std::optional<pin> one;
                if (builds[i].threads == 1)
                    one.emplace(first);
                s[i].push_back(runone(command(args, builds[i], false), list));
            }
        std::printf("\nBuilds of %s URL-like keys (%.1f bytes a key with its newline): the medians of %d rounds "
                    "in turn,\none-thread builds on core %d, the others on the %d cores this process may use.\n",
                    name(keys).c_str(), keybytes / static_cast<double>(keys), args.runs, first, CPU_COUNT(&all));
        std::printf("%-40s %10s %10s %10s %14s\n", "build", "wall s", "CPU s", "peak MiB", "beyond B/key");
        timing t[nbuilds];
        auto beyond = [&](const timing &x) {
            return (static_cast<double>(x.rsskb) * 1024 - keybytes) / static_cast<double>(keys);
        };
        for (int i = 0; i < nbuilds; i++) {
            std::vector<double> wall, cpu, rss;
            for (const sample &x : s[i]) {
                wall.push_back(x.seconds);
                cpu.push_back(x.cpu);
                rss.push_back(static_cast<double>(x.maxrsskb));
            }
            t[i] = timing{median(wall), 0, static_cast<long>(median(rss)), 1, median(cpu), 0, 0, 0, 0, 0};
            std::printf("%-40s %10.2f %10.2f %10.1f %14.1f\n", builds[i].label, t[i].ours, t[i].ourscpu,
                        static_cast<double>(t[i].rsskb) / 1024, beyond(t[i]));
        }
        timehead(args.runs);
        for (const row &w : rows) {
            std::vector<double> ratio;
            for (int r = 0; r < args.runs; r++)
                ratio.push_back(s[w.ours][r].seconds / s[w.ref][r].seconds);
            timing x = t[w.ours];
            x.ref = t[w.ref].ours;
            x.refcpu = t[w.ref].ourscpu;
            x.refrsskb = t[w.ref].rsskb;
            x.ratio = median(ratio);
            std::string what = name(keys) + ": " + w.label;
            if (w.goal > 0 && keys >= w.from)
                timerow(what, x, w.goal);
            else
                timeinfo(what, x);
        }
        bool head = false;
        for (const memrow &m : memrows) {
            if (keys < m.from)
                continue;
            if (!head)
                otherhead("Memory: the median peak of the rounds less the key file's bytes, over the keys.");
            head = true;
            otherrow(name(keys) + ": " + m.label, beyond(t[m.build]), m.goal);
        }
    }
    std::printf("\n%d of %d goals met; load average now %s", goalcount() - missedcount(), goalcount(),
                loadaverage().c_str());
    return missedcount() > 0 ? 1 : 0;
}
