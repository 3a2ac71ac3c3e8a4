// The build call on keys in memory against the reference library's
// cmph_new with CHD on the same vector, one thread each, taken in turn.
//
//   buildbench KEYS [ROUNDS]
//
// The keys are read into memory, one a line, and given to both as
// pointers; each round times one build of each; the figures are the
// medians of the rounds and of the rounds' ratios.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <cmph.h>

#include "hasheval.h"
#include "measure.h"


int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: buildbench KEYS [ROUNDS]\n");
        return 2;
    }
    FILE *in = std::fopen(argv[1], "rb");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::string text;
    char buf[1 << 16];
    for (size_t got; (got = std::fread(buf, 1, sizeof buf, in)) > 0;)
        text.append(buf, got);
    std::fclose(in);
    // NUL-ended in place, for the reference, which takes C strings.
    std::vector<char *> keys;
    std::vector<const void *> at;
    std::vector<size_t> len;
    for (size_t i = 0; i < text.size();) {
        size_t nl = text.find('\n', i);
        if (nl == std::string::npos)
            break;
        text[nl] = 0;
        keys.push_back(&text[i]);
        at.push_back(&text[i]);
        len.push_back(nl - i);
        i = nl + 1;
    }
    int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    std::vector<double> ours, theirs, ratio;
    for (int r = 0; r < rounds; r++) {
        hebuildopts o;
        hebuildinit(&o);
        o.jobs = 1;
        hefunc *f;
        heerror err;
        double t = now();
        if (hebuild(&f, nullptr, at.data(), len.data(), at.size(), &o, &err) != HE_OK) {
            std::fprintf(stderr, "buildbench: %s\n", err.msg);
            return 1;
        }
        ours.push_back(now() - t);
        hefree(f);

        t = now();
        cmph_io_adapter_t *source = cmph_io_vector_adapter(keys.data(), static_cast<cmph_uint32>(keys.size()));
        cmph_config_t *config = cmph_config_new(source);
        cmph_config_set_algo(config, CMPH_CHD);
        cmph_t *h = cmph_new(config);
        theirs.push_back(now() - t);
        if (!h) {
            std::fprintf(stderr, "buildbench: cmph_new failed\n");
            return 1;
        }
        cmph_destroy(h);
        cmph_config_destroy(config);
        cmph_io_vector_adapter_destroy(source);
        ratio.push_back(ours.back() / theirs.back());
    }
    std::printf("%zu keys, one thread, %d rounds: hebuild %.2f s, cmph_new CHD %.2f s, ratio %.2f\n", keys.size(),
                rounds, median(ours), median(theirs), median(ratio));
    return 0;
}
