// hashquery: its answers, its usage and one line for each fault, with the
// documented exit statuses.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <unistd.h>

#include "run.h"

namespace {

const std::string usage =
    "usage: hashquery [-c] description keys | hashquery -e [-c] description\n";

struct files {
    std::string dir = tempdir(), desc = dir + "/desc", keys = dir + "/keys";
    files()
    {
        std::string list = "cat\ndog\nemu\ngnu\n";
        writefile(keys, list);
        result r = run(HASHGEN, {"-r", "2", "-b"}, list);
        EXPECT_EQ(r.status, 0) << r.err;
        writefile(desc, r.out);
    }
};

TEST(query, eachlineitsindexorminusone)
{
    files f;
    // The last line may lack its newline; an empty line is a string too.
    result r = run(HASHQUERY, {f.desc, f.keys}, "gnu\ncat\nhorse\n\ndog\nemu");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3\n0\n-1\n-1\n1\n2\n");
    EXPECT_EQ(r.err, "");
    r = run(HASHQUERY, {"-c", "--", f.desc, f.keys}, "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // A last line of one byte, and a lone one, without a newline.
    r = run(HASHQUERY, {f.desc, f.keys}, "gnu\nx");
    EXPECT_EQ(r.out, "3\n-1\n");
    r = run(HASHQUERY, {"-e", f.desc}, "x");
    EXPECT_EQ(r.out, "-1\n");
    // -e: the function's own value, which a non-key has too.
    r = run(HASHQUERY, {"-e", f.desc}, "emu\ncat\nCAT\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 5), "2\n0\n-");
    // A long line.
    r = run(HASHQUERY, {"-ce", f.desc}, std::string(200000, 'a') + "\ndog\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "-1\n1\n");
    // Lines past the reads and batches of one call: each its own answer.
    const char *words[] = {"emu", "yak", "cat", "", "gnu", "dog", "cats"};
    const char *index[] = {"2", "-1", "0", "-1", "3", "1", "-1"};
    std::string in, want;
    for (int i = 0; i < 20000; i++) {
        in += std::string(words[i % 7]) + "\n";
        want += std::string(index[i % 7]) + "\n";
    }
    r = run(HASHQUERY, {f.desc, f.keys}, in);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, want);
}

TEST(query, usageandfaults)
{
    files f;
    struct fault {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{}, 2, "hashquery: two operands: the description and its keys\n" + usage},
        {{f.desc}, 2, "hashquery: two operands: the description and its keys\n" + usage},
        {{"-e", f.desc, f.keys}, 2, "hashquery: -e takes one operand, the description\n" + usage},
        {{"-x", f.desc, f.keys}, 2, "hashquery: unknown option -x\n" + usage},
        {{"-cz", f.desc, f.keys}, 2, "hashquery: unknown option -z\n" + usage},
        {{f.dir + "/none", f.keys}, 3,
         "hashquery: " + f.dir + "/none: the file cannot be opened (No such file or directory)\n"},
        {{f.keys, f.keys}, 3,
         "hashquery: " + f.keys + ": the mode flag is not 0 or 1 alone; reading the mode flag at byte 0\n"},
        {{f.desc, f.desc}, 3, "hashquery: " + f.desc + ": line 2 holds a NUL byte, at byte 5\n"},
    };
    for (const fault &c : cases) {
        result r = run(HASHQUERY, c.args, "cat\n");
        EXPECT_EQ(r.status, c.status) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    result r = run(HASHQUERY, {"-h"}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, "");
}

// Inputs without end, or far longer than a description, refused at their
// first byte within 64 MB.
TEST(query, endlessandhugeinputsrefusedatonce)
{
    files f;
    std::string zeros = f.dir + "/zeros";
    {
        FILE *z = std::fopen(zeros.c_str(), "w");
        ASSERT_NE(z, nullptr);
        ASSERT_EQ(ftruncate(fileno(z), 2L << 30), 0);
        std::fclose(z);
    }
    const std::string flag = ": the mode flag is not 0 or 1 alone; reading the mode flag at byte 0\n";
    for (const std::string &desc : {std::string("/dev/zero"), zeros}) {
        result r = run(HASHQUERY, {"-e", desc}, "ab\n", memlimit(64L << 20));
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, "hashquery: " + desc + flag);
        r = run(HASHQUERY, {f.desc, desc}, "ab\n", memlimit(64L << 20));
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, "hashquery: " + desc + ": line 1 holds a NUL byte, at byte 0\n");
    }
}

// A key list that begins with a byte-order mark loads, its mark part of
// the first key as hashgen took it, with a warning.
TEST(query, abyteordermarkiswarnedof)
{
    files f;
    std::string keys = "\xef\xbb\xbf" "cat\ndog\n", path = f.dir + "/bom";
    writefile(path, keys);
    result g = run(HASHGEN, {"-b"}, keys);
    ASSERT_EQ(g.status, 0) << g.err;
    writefile(f.desc, g.out);
    result r = run(HASHQUERY, {f.desc, path}, "\xef\xbb\xbf" "cat\ncat\ndog\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0\n-1\n1\n");
    EXPECT_EQ(r.err, "hashquery: " + path +
                         ": warning: the list begins with a UTF-8 byte-order mark, which is part of its first key\n");
}

TEST(query, afailedwriteisfatal)
{
    files f;
    result r = run("/bin/sh", {"-c", std::string(HASHQUERY) + " \"$0\" \"$1\" > /dev/full", f.desc, f.keys},
                   "cat\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "hashquery: standard output: No space left on device\n");
}

}  // namespace

namespace {

// A description whose arrays do not fit the memory left: the load fails
// with its message and nothing is left half done.
TEST(query, nomemoryforthearrays)
{
    if (memlimit(1) == 0)
        GTEST_SKIP() << "the sanitizers need the address space: no memory limit";
    std::string dir = tempdir(), desc = dir + "/desc";
    // 8M values of g in 16 MB of text need 32 MB of arrays.
    std::string text = "0\n2 8000000 4 2.5 1 0 3 97 99 0 7 0 0\n";
    text.reserve(text.size() + 2 * (8000000 + 512) + 1);
    for (int i = 0; i < 8000000 + 512; i++)
        text += "1 ";
    writefile(desc, text);
    result r = run(HASHQUERY, {"-e", desc}, "ab\n", 40L << 20);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "hashquery: " + desc + ": no memory for 8000512 values\n");
    r = run(HASHQUERY, {"-e", desc}, "ab\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2\n");
}

}  // namespace
