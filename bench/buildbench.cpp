// The build call on keys in memory against the reference library's
// cmph_new with CHD on the same vector: 10M distinct URL-like keys (the
// list scalebench builds from), one thread each, a round a build of each
// in turn; the figures are the medians of the rounds and of the rounds'
// ratios.
//
//   buildbench [--bin DIR] [--data DIR] [--runs N] [--src DIR]
//
// Exits 1 when the goal is missed.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <cmph.h>

#include "files.h"
#include "hasheval.h"
#include "keyshapes.h"
#include "measure.h"

namespace {

const size_t keys = 10000000;
const double goal = 0.8;

// One build of each, timed: hebuild's seconds, then cmph_new's.
std::pair<double, double> round(const std::vector<const void *> &at, const std::vector<size_t> &len,
                                std::vector<char *> &text)
{
    hebuildopts o;
    hebuildinit(&o);
    o.jobs = 1;
    hefunc *f;
    heerror err;
    double t = now();
    if (hebuild(&f, nullptr, at.data(), len.data(), at.size(), &o, &err) != HE_OK) {
        std::fprintf(stderr, "buildbench: %s\n", err.msg);
        std::exit(2);
    }
    double ours = now() - t;
    hefree(f);

    t = now();
    cmph_io_adapter_t *source = cmph_io_vector_adapter(text.data(), static_cast<cmph_uint32>(text.size()));
    cmph_config_t *config = cmph_config_new(source);
    cmph_config_set_algo(config, CMPH_CHD);
    cmph_t *h = cmph_new(config);
    double theirs = now() - t;
    if (!h) {
        std::fprintf(stderr, "buildbench: cmph_new failed\n");
        std::exit(2);
    }
    cmph_destroy(h);
    cmph_config_destroy(config);
    cmph_io_vector_adapter_destroy(source);
    return {ours, theirs};
}

}  // namespace

int main(int argc, char **argv)
{
    benchargs a = readargs(argc, argv, "buildbench");
    std::string list = a.data + "/urls" + name(keys);
    genkeys(list, keys, URLS, 21);
    // NUL-ended in place, for the reference, which takes C strings; ours
    // takes the same bytes by pointer and length.
    std::string bytes = readfile(list);
    std::vector<char *> text;
    std::vector<const void *> at;
    std::vector<size_t> len;
    for (size_t i = 0, nl; (nl = bytes.find('\n', i)) != std::string::npos; i = nl + 1) {
        bytes[nl] = 0;
        text.push_back(&bytes[i]);
        at.push_back(&bytes[i]);
        len.push_back(nl - i);
    }
    std::vector<double> ours, theirs, ratio;
    for (int r = 0; r < a.runs; r++) {
        pin p(lastcore());
        auto [o, t] = round(at, len, text);
        ours.push_back(o);
        theirs.push_back(t);
        ratio.push_back(o / t);
    }
    std::printf("\nThe build call from a vector in memory, %s URL-like keys, one thread on one core: hebuild against "
                "cmph_new with CHD,\nthe medians of %d rounds in turn.\n",
                name(keys).c_str(), a.runs);
    std::printf("%-52s %10s %10s %8s %8s  %s\n", "case", "ours s", "ref s", "ratio", "goal <=", "result");
    double m = median(ratio);
    std::printf("%-52s %10.2f %10.2f %8.3f %8.2f  %s\n", "hebuild, one thread (ref: cmph_new, CHD)", median(ours),
                median(theirs), m, goal, verdict(m <= goal));
    std::printf("\n%d of %d goals met; load average now %s", goalcount() - missedcount(), goalcount(),
                loadaverage().c_str());
    return missedcount() > 0 ? 1 : 0;
}
