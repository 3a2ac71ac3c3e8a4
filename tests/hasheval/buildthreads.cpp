// Three builds at once in one process, each with a team of its own, under
// ThreadSanitizer: each must write what it writes alone.
//
//   buildthreads
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "hasheval.h"
#include "written.h"

namespace {

struct job {
    std::vector<std::string> keys;
    int maxlen;
    std::string alone, together;
};

// The binary description of a build of the job's keys.
std::string build(const job &j)
{
    std::vector<const void *> p;
    std::vector<size_t> len;
    for (const std::string &k : j.keys) {
        p.push_back(k.data());
        len.push_back(k.size());
    }
    hebuildopts o;
    hebuildinit(&o);
    o.jobs = 2;
    o.maxlen = j.maxlen;
    hefunc *f;
    heerror err;
    std::string out;
    if (hebuild(&f, nullptr, p.data(), len.data(), p.size(), &o, &err) != HE_OK ||
        (out = written(f, HE_BINARY, &err)).empty())
        std::fprintf(stderr, "buildthreads: %s\n", err.msg);
    hefree(f);
    return out;
}

}  // namespace

int main()
{
    // One set with the search for maxlen among its rearrangements, two
    // with the check at a maxlen given.
    job jobs[3];
    for (int i = 0; i < 5000; i++) {
        jobs[0].keys.push_back("w" + std::to_string(i * 7919 % 100003) + "." + std::to_string(i));
        jobs[1].keys.push_back(std::to_string(i) + "-" + std::to_string(i % 97));
        jobs[2].keys.push_back("k" + std::to_string(i * 31));
    }
    jobs[0].keys.push_back("ab");
    jobs[0].keys.push_back("ba");
    jobs[1].maxlen = 6;
    jobs[2].maxlen = 12;
    for (job &j : jobs)
        j.alone = build(j);
    std::thread one([&] { jobs[1].together = build(jobs[1]); });
    std::thread two([&] { jobs[2].together = build(jobs[2]); });
    jobs[0].together = build(jobs[0]);
    one.join();
    two.join();
    for (const job &j : jobs)
        if (j.alone.empty() || j.alone != j.together) {
            std::fprintf(stderr, "buildthreads: a build beside another wrote other bytes\n");
            return 1;
        }
    return 0;
}
