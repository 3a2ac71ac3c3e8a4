// The build call against the program: the same description bytes for the
// same keys and options, each refusal and fault as a code with hashgen's
// message, the same function for any number of threads, and no leak when
// an allocation fails anywhere in a build.

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include "hasheval.h"
#include "lines.h"
#include "run.h"

#include "failalloc.h"
#include "written.h"

namespace {

// The options as hashgen's command line and as the record.
struct options {
    std::vector<std::string> args;
    hebuildopts o;
};

options optionsof(const std::vector<std::string> &args)
{
    options r{args, {}};
    hebuildinit(&r.o);
    for (size_t i = 0; i < args.size(); i++) {
        const std::string &a = args[i];
        if (a == "-I") {
            r.o.flags |= HE_FOLD;
            continue;
        }
        const std::string &v = args.at(++i);
        if (a == "-d")
            r.o.d = std::stoi(v);
        else if (a == "-m")
            r.o.maxlen = std::stoi(v);
        else if (a == "-r")
            r.o.seed = std::stoi(v), r.o.flags |= HE_SEED;
        else if (a == "-c")
            r.o.ratio = std::stod(v);
        else if (a == "-i")
            r.o.tries = std::stoi(v);
        else if (a == "-j")
            r.o.jobs = std::stoi(v);
    }
    return r;
}

// What the function writes, in text or binary.
std::string written(const hefunc *f, bool binary)
{
    heerror err{};
    std::string out = written(f, binary ? HE_BINARY : 0, &err);
    EXPECT_NE(out, "") << err.msg;
    return out;
}

struct built {
    int rc;
    heerror err;
    hefunc *f;
    hekeys *k;
};

// The keys' addresses and lengths, for hebuild.
struct vectors {
    std::vector<const void *> p;
    std::vector<size_t> len;
};

vectors vectorsof(const std::vector<std::string> &keys)
{
    vectors v;
    for (const std::string &k : keys) {
        v.p.push_back(k.data());
        v.len.push_back(k.size());
    }
    return v;
}

built fromvector(const std::vector<std::string> &keys, const hebuildopts *o, bool withkeys = true)
{
    vectors v = vectorsof(keys);
    built b{};
    b.rc = hebuild(&b.f, withkeys ? &b.k : nullptr, v.p.data(), v.len.data(), keys.size(), o, &b.err);
    return b;
}

built fromlines(const std::string &text, const hebuildopts *o)
{
    built b{};
    b.rc = hebuildlines(&b.f, &b.k, text.data(), text.size(), o, &b.err);
    return b;
}

void release(built &b)
{
    hekeysfree(b.k);
    hefree(b.f);
}

std::string words(size_t count, const char *fmt)
{
    std::string s;
    char line[64];
    for (size_t i = 0; i < count; i++) {
        std::snprintf(line, sizeof line, fmt, i * 7919 % 100003, i);
        s += line;
        s += '\n';
    }
    return s;
}

const std::string keywords = readfile(EXAMPLES "/keywords.txt");

// The same bytes as hashgen, text and binary, from a vector and from
// lines, with every key looked up in the key list given beside.
TEST(build, writeswhathashgenwrites)
{
    struct row {
        std::string keys;
        std::vector<std::string> args;
    } rows[] = {
        {keywords, {}},
        {keywords, {"-d", "3"}},
        {keywords, {"-m", "4", "-r", "9"}},
        {keywords, {"-c", "3.5", "-i", "7"}},
        {"Alpha\nbeta\nGAMMA\n", {"-I"}},
        {"", {}},
        {"\n", {}},
        {"a\nb", {}},
        {"x\n\nyy\r\n", {"-d", "3", "-r", "0"}},
        {words(3000, "w%zu.%zx"), {"-j", "3"}},
        {words(140000, "k%zx/%zu"), {}},
        // hashgen's text a line at a time, the library's by a team.
        {words(140000, "k%zx/%zu"), {"-j", "1"}},
    };
    for (const row &r : rows) {
        options o = optionsof(r.args);
        for (bool binary : {false, true}) {
            std::vector<std::string> args = r.args;
            if (binary)
                args.push_back("-b");
            result want = run(HASHGEN, args, r.keys);
            ASSERT_EQ(want.status, 0) << want.err;
            std::vector<std::string> keys = splitlines(r.keys);
            built v = fromvector(keys, &o.o), l = fromlines(r.keys, &o.o);
            ASSERT_EQ(v.rc, HE_OK) << v.err.msg;
            ASSERT_EQ(l.rc, HE_OK) << l.err.msg;
            // Compared whole: a failure's diff of megabytes would take minutes.
            EXPECT_TRUE(written(v.f, binary) == want.out) << r.args.size() << " args on " << keys.size() << " keys";
            EXPECT_TRUE(written(l.f, binary) == want.out) << r.args.size() << " args on " << keys.size() << " keys";
            for (size_t i = 0; i < keys.size(); i++) {
                std::string key = keys[i];
                if (o.o.flags & HE_FOLD)
                    for (char &c : key)
                        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                ASSERT_EQ(helookup(v.k, key.data(), key.size()), static_cast<int>(i)) << key;
            }
            EXPECT_EQ(helookup(v.k, "\x01", 1), -1);
            release(v);
            release(l);
        }
    }
    // The defaults, with no record.
    built b = fromvector(splitlines(keywords), nullptr);
    ASSERT_EQ(b.rc, HE_OK);
    EXPECT_EQ(written(b.f, false), run(HASHGEN, {}, keywords).out);
    release(b);
}

// Each refusal and each key that hashgen cannot take: the code, and
// hashgen's own line after its name.
TEST(build, refusesashashgendoes)
{
    struct row {
        const char *what;
        std::string keys;
        std::vector<std::string> args;
        int code;
    } rows[] = {
        {"a repeated key", "a\nb\na\n", {}, HE_EREFUSED},
        {"a repeated key at a maxlen", "a\nb\na\n", {"-m", "2"}, HE_EREFUSED},
        {"a conflict at the maxlen", "ab\nba\ncat\n", {"-m", "1"}, HE_EREFUSED},
        {"keys equal but for case", "Abc\nx\nabc\n", {"-I"}, HE_EREFUSED},
        {"no tables within the tries", words(2000, "%zu-%zu"), {"-c", "0.5", "-i", "2", "-d", "2"}, HE_EREFUSED},
        {"a NUL in a key", std::string("a\nb\0c\nd\n", 8), {}, HE_EKEYS},
        {"a key of 4096 bytes", "a\n" + std::string(4096, 'x') + "\n", {}, HE_EKEYS},
        // The first faulty key is named, though the run stops sooner or
        // its length shows a later one's fault first.
        {"a NUL in a key past a repeat", std::string("a\na\nb\0c\n", 8), {}, HE_EKEYS},
        {"a NUL in a key before one of 4096 bytes", std::string("b\0c\n", 4) + std::string(4096, 'x') + "\n", {},
         HE_EKEYS},
        {"a NUL in a key past too many tries", words(2000, "%zu-%zu") + std::string("b\0c\n", 4),
         {"-c", "0.5", "-i", "2", "-d", "2"}, HE_EKEYS},
    };
    for (const row &r : rows) {
        result want = run(HASHGEN, r.args, r.keys);
        ASSERT_NE(want.status, 0) << r.what;
        ASSERT_EQ(want.err.compare(0, 9, "hashgen: "), 0) << want.err;
        std::string line = want.err.substr(9, want.err.size() - 10);
        options o = optionsof(r.args);
        built l = fromlines(r.keys, &o.o);
        EXPECT_EQ(l.rc, r.code) << r.what;
        EXPECT_EQ(std::string(l.err.msg), line) << r.what;
        EXPECT_EQ(l.f, nullptr) << r.what;
        EXPECT_EQ(l.k, nullptr) << r.what;
        built v = fromvector(splitlines(r.keys), &o.o);
        EXPECT_EQ(v.rc, r.code) << r.what;
        EXPECT_EQ(std::string(v.err.msg), line) << r.what;
    }
    // A key the program cannot be given: a newline in it.
    std::vector<std::string> nl = {"a", "b\nc"};
    built b = fromvector(nl, nullptr);
    EXPECT_EQ(b.rc, HE_EKEYS);
    EXPECT_STREQ(b.err.msg, "savekey (keys): check failed: the key holds no newline; at line 2");
    release(b);
    std::vector<std::string> late = {"a", "a", "b\nc"};
    b = fromvector(late, nullptr);
    EXPECT_EQ(b.rc, HE_EKEYS);
    EXPECT_STREQ(b.err.msg, "savekey (keys): check failed: the key holds no newline; at line 3");
}

// Options outside their ranges, a record of another size, and flags that
// a call does not take.
TEST(build, refusesbadoptions)
{
    std::vector<std::string> keys = {"a", "b"};
    struct row {
        void (*set)(hebuildopts &);
        const char *msg;
    } rows[] = {
        {[](hebuildopts &o) { o.d = 1; }, "d is 1, not from 0 to 3 but 1"},
        {[](hebuildopts &o) { o.d = 4; }, "d is 4, not from 0 to 3 but 1"},
        {[](hebuildopts &o) { o.maxlen = 4097; }, "maxlen is 4097, not from 0 to 4096"},
        {[](hebuildopts &o) { o.seed = -1; }, "seed is -1, not from 0 to 2147483647"},
        {[](hebuildopts &o) { o.tries = 0; }, "tries is 0, not from 1 to 1000000"},
        {[](hebuildopts &o) { o.jobs = 257; }, "jobs is 257, not from 0 to 256"},
        {[](hebuildopts &o) { o.ratio = 100.5; }, "ratio is 100.5, not 0 or above 0 and at most 100"},
        {[](hebuildopts &o) { o.ratio = -1; }, "ratio is -1, not 0 or above 0 and at most 100"},
        {[](hebuildopts &o) { o.flags = HE_BINARY; }, "flags 0x40: an unknown flag"},
        {[](hebuildopts &o) { o.size = 8; }, "the options' size is 8, not 72: set them with hebuildinit"},
    };
    for (const row &r : rows) {
        hebuildopts o;
        hebuildinit(&o);
        r.set(o);
        built b = fromvector(keys, &o);
        EXPECT_EQ(b.rc, HE_EINVAL) << r.msg;
        EXPECT_STREQ(b.err.msg, r.msg);
    }
    heerror err{};
    EXPECT_EQ(hebuild(nullptr, nullptr, nullptr, nullptr, 0, nullptr, &err), HE_EINVAL);
    hefunc *f;
    EXPECT_EQ(hebuild(&f, nullptr, nullptr, nullptr, 2, nullptr, &err), HE_EINVAL);
    built b = fromvector(keys, nullptr);
    ASSERT_EQ(b.rc, HE_OK);
    EXPECT_EQ(hewritefd(b.f, 1, HE_CHECK, &err), HE_EINVAL);
    EXPECT_EQ(hewrite(b.f, "/nonexistent/dir/f", 0, &err), HE_ESYS);
    // A write that fails says why and where.  What is not a file (here
    // /dev/full, through a link) is left as it is; a file the write cannot
    // finish, past the size limit, is removed.
    std::string dir = tempdir(), path = dir + "/full", file = dir + "/big";
    ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
    EXPECT_EQ(hewrite(b.f, path.c_str(), HE_BINARY, &err), HE_ESYS);
    EXPECT_NE(std::string(err.msg).find("(No space left on device); writing " + path), std::string::npos) << err.msg;
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
    rlimit before, small;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    small = before;
    small.rlim_cur = 16;
    void (*was)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int rc = hewrite(b.f, file.c_str(), HE_BINARY, &err);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, was);
    EXPECT_EQ(rc, HE_ESYS);
    EXPECT_NE(access(file.c_str(), F_OK), 0);
    release(b);
}

// A build needs little of its caller's stack: it runs, the search for
// maxlen too, on a thread of 32 KB.
TEST(build, runsonasmallstack)
{
#ifdef SANITIZED
    GTEST_SKIP() << "the sanitizers' frames need more stack";
#else
    std::vector<std::string> keys = splitlines(words(2000, "%zu%zx"));
    for (const char *k : {"abcd", "abdc", "dcba"})
        keys.push_back(k);
    struct job {
        vectors v;
        size_t count;
        int rc;
    } j{vectorsof(keys), keys.size(), -1};
    pthread_attr_t a;
    pthread_attr_init(&a);
    ASSERT_EQ(pthread_attr_setstacksize(&a, 32768), 0);
    pthread_t t;
    auto run = [](void *p) -> void * {
        auto *jp = static_cast<job *>(p);
        hefunc *f = nullptr;
        heerror err;
        jp->rc = hebuild(&f, nullptr, jp->v.p.data(), jp->v.len.data(), jp->count, nullptr, &err);
        hefree(f);
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&t, &a, run, &j), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&a);
    EXPECT_EQ(j.rc, HE_OK);
#endif
}

// The function is the same for any number of threads.
TEST(build, sameforanythreads)
{
    std::vector<std::string> keys = splitlines(words(200000, "t%zu:%zx"));
    std::string first;
    for (int jobs : {1, 2, 3, 6}) {
        hebuildopts o;
        hebuildinit(&o);
        o.jobs = jobs;
        built b = fromvector(keys, &o, false);
        ASSERT_EQ(b.rc, HE_OK) << b.err.msg;
        std::string out = written(b.f, true);
        if (jobs == 1)
            first = out;
        EXPECT_TRUE(out == first) << jobs << " threads";
        release(b);
    }
}

// Keys that take every step: classes of rearrangements for the search
// for maxlen, and the key list.
std::vector<std::string> everystep()
{
    std::vector<std::string> keys = splitlines(words(600, "%zu%zx"));
    for (const char *k : {"abcd", "abdc", "dcba", "bcda", "abcd2", "bacd2"})
        keys.push_back(k);
    return keys;
}

// Each allocation of a build failed in turn: each failure is HE_ENOMEM
// and leaves nothing allocated; past the last one the build succeeds.
TEST(build, failswherevermemoryrunsout)
{
    if (!failalloc::available)
        GTEST_SKIP() << "the allocators are the sanitizers' here";
    std::vector<std::string> keys = everystep();
    // And a team of two, whose threads start before the rest is asked for.
    std::vector<std::string> many = splitlines(words(2100, "%zu%zx"));
    for (auto [given, jobs] : {std::pair{0, 1}, {5, 1}, {0, 2}}) {
        const std::vector<std::string> &set = jobs == 1 ? keys : many;
        vectors v = vectorsof(set);
        hebuildopts o;
        hebuildinit(&o);
        o.maxlen = given;
        o.jobs = jobs;
        built whole{};
        whole.rc = hebuild(&whole.f, nullptr, v.p.data(), v.len.data(), set.size(), &o, &whole.err);
        ASSERT_EQ(whole.rc, HE_OK) << whole.err.msg;
        std::string want = written(whole.f, true);
        release(whole);
        bool done = false;
        for (long n = 1; !done && n < 100000; n++) {
            built b{};
            long before = failalloc::live();
            failalloc::failat(n);
            b.rc = hebuild(&b.f, &b.k, v.p.data(), v.len.data(), set.size(), &o, &b.err);
            bool failed = failalloc::failed();
            failalloc::failat(0);
            if (!failed || b.rc == HE_OK) {
                // A thread that cannot start leaves its share to the
                // others: the same function.
                ASSERT_EQ(b.rc, HE_OK) << b.err.msg;
                ASSERT_EQ(written(b.f, true), want) << "allocation " << n << " failed, jobs " << jobs;
                done = !failed;
            } else {
                ASSERT_EQ(b.rc, HE_ENOMEM) << "allocation " << n << ": " << b.err.msg;
                ASSERT_EQ(b.f, nullptr);
            }
            release(b);
            ASSERT_EQ(failalloc::live(), before) << "allocation " << n << " failed, maxlen " << given << ", jobs "
                                                 << jobs;
        }
        EXPECT_TRUE(done);
    }
}

// The same for builds that fail: each allocation failed in turn gives
// HE_ENOMEM or the whole build's code and message, and leaves nothing
// allocated, where the failure's own message is what finds no memory too.
TEST(build, refusalswherevermemoryrunsout)
{
    if (!failalloc::available)
        GTEST_SKIP() << "the allocators are the sanitizers' here";
    std::vector<std::string> keys = everystep();
    std::vector<std::string> repeated = keys, nul = keys;
    repeated[100] = repeated[400];
    nul[300] = std::string("ab\0cd", 5);
    struct failing {
        const char *what;
        const std::vector<std::string> &set;
        int maxlen;
        double ratio;
        int tries;
    } cases[] = {
        {"a repeat", repeated, 0, 0, 0},
        {"a conflict at maxlen 1", keys, 1, 0, 0},
        {"no tables within the tries", keys, 0, 0.3, 2},
        {"a NUL", nul, 0, 0, 0},
    };
    for (const failing &c : cases) {
        vectors v = vectorsof(c.set);
        hebuildopts o;
        hebuildinit(&o);
        o.maxlen = c.maxlen;
        o.ratio = c.ratio;
        o.tries = c.tries;
        o.jobs = 1;
        built whole{};
        whole.rc = hebuild(&whole.f, &whole.k, v.p.data(), v.len.data(), c.set.size(), &o, &whole.err);
        ASSERT_NE(whole.rc, HE_OK) << c.what;
        bool done = false;
        for (long n = 1; !done && n < 100000; n++) {
            built b{};
            long before = failalloc::live();
            failalloc::failat(n);
            b.rc = hebuild(&b.f, &b.k, v.p.data(), v.len.data(), c.set.size(), &o, &b.err);
            bool failed = failalloc::failed();
            failalloc::failat(0);
            done = !failed;
            if (b.rc != HE_ENOMEM || !failed) {
                EXPECT_EQ(b.rc, whole.rc) << c.what << ", allocation " << n;
                EXPECT_STREQ(b.err.msg, whole.err.msg) << c.what << ", allocation " << n;
            }
            EXPECT_EQ(b.f, nullptr) << c.what;
            release(b);
            ASSERT_EQ(failalloc::live(), before) << c.what << ", allocation " << n;
        }
        EXPECT_TRUE(done) << c.what;
    }
}

}  // namespace
