// Lookup times, all in this process: the keys in one fixed random order,
// the emitted C compiled to a shared object and loaded, the reference
// library's functions loaded from their files, and rounds of each in turn
// over the same keys in the same memory, so that neither the machine's
// other work nor a process's placement in memory falls on one alone.
#ifndef LOOKUPS_H
#define LOOKUPS_H

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// A word list in memory, each word ended by a NUL, in a fixed random order.
struct wordlist {
    std::string text;
    std::vector<const void *> key;
    std::vector<size_t> len;
};
wordlist shuffled(const std::string &path);

// Whether path exists and was changed after than.
bool newer(const std::string &path, const std::string &than);

// The emitted function of the C file c: compiled with cc -O2 to the shared
// object so when c is there and so is not newer, then loaded.  Null when
// either fails, and so removed when it does not load.
typedef int (*hashfn)(const unsigned char *key);
hashfn loademitted(const std::string &c, const std::string &so);

// A function of the reference library, loaded from its file; null when
// there is none or the library was not found at build time.
struct refmph;
refmph *loadmph(const std::string &path);
unsigned searchmph(const refmph *f, const void *key, size_t len);
void freemph(refmph *f);
bool havemph();  // whether the reference library was found at build time

// One timed function: a round takes the value of every key from from to to
// (less than the list's count) into its sum, in order, so that the sums of
// two functions agree when their values do, key by key.
struct contender {
    std::string name;
    std::function<void(size_t from, size_t to, unsigned long long &sum)> round;
    std::vector<double> ns;      // ns a key in each round
    unsigned long long sum = 0;  // sum * 31 + value, over every round
};

// rounds rounds of every contender that has a round, in turn, each round
// over the next keys keys of the list's count (from the start again at its
// end).
void race(std::vector<contender> &all, size_t count, size_t keys, int rounds);

// The median of a contender's ns a key over its rounds, and of a's time
// over b's, round by round (-1 without rounds): the machine moved a
// round's time by some 15%, which the least of the rounds left in the
// figures and their ratios.
double median(const contender &c);
double ratio(const contender &a, const contender &b);

// A contender of one call a key, lookup(key, len), over the keys of w, a
// record of vectors key and len (a wordlist, or another layout of keys).
template <typename W, typename F>
contender single(const std::string &name, const W &w, F lookup)
{
    contender c;
    c.name = name;
    c.round = [&w, lookup](size_t from, size_t to, unsigned long long &sum) {
        for (size_t i = from; i < to; i++)
            sum = sum * 31 + static_cast<unsigned>(lookup(w.key[i], w.len[i]));
    };
    return c;
}

// A contender of the batch calls: many(count, keys, lens, out), 1,024
// keys a call.
template <typename W, typename F>
contender batched(const std::string &name, const W &w, F many)
{
    contender c;
    c.name = name;
    c.round = [&w, many](size_t from, size_t to, unsigned long long &sum) {
        int out[1024];
        for (size_t at = from; at < to; at += 1024) {
            size_t k = std::min<size_t>(1024, to - at);
            many(k, w.key.data() + at, w.len.data() + at, out);
            for (size_t i = 0; i < k; i++)
                sum = sum * 31 + static_cast<unsigned>(out[i]);
        }
    };
    return c;
}

#endif
