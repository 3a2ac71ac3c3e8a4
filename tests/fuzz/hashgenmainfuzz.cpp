// libFuzzer harness: hashgen's whole run, hashgenmain, on a command line and
// a key list.  Byte 0 chooses the run:
//   bits 0-3  the words of the command line, 0 to 15, two bytes each
//   bit 4     standard output is /dev/full
//   bit 5     standard input is a directory, which cannot be read
//   bits 6-7  the list copied 1, 2, 40 or 700 times
// A word's first byte picks its kind (modulo 12), and its bit 4 puts an
// option's value in the same word (-m5); the second picks the value:
//   0     a cluster of the flags b I v h (the low four bits), "-" for none
//   1-9   -d -m -r -c -i -k -R -K -j with a value from the option's table
//   10    a stray operand
//   11    one of d m r c i k R K j without its value, ending the line
// The rest is the key list.  -k and -R write into a private directory,
// emptied after each run; a million tries are taken only when no ratio
// below 1 is given, since each failed try draws whole tables.
//
// A run must end with 0, 1, 2 or the fatal status, with every descriptor
// it opened closed.  One that fails writes nothing on standard output and
// leaves no regular file.  One that succeeds wrote the help, when asked
// for, or a description that, read back here, has the -b, -d and -m given
// and gives each key its line less one (with -R, nothing on standard
// output), and only the files asked for, each with the key count.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "keyclash.h"
#include "command.h"

#include "copies.h"
#include "lines.h"
#include "fatalstop.h"
#include "readback.h"

namespace {

// The values of each option; "@" stands for the private directory.
const std::vector<std::vector<std::string>> values = {
    {"2", "3", "2", "3", "1", "4", "0", "", "x", "-2", "02", "+3", "3 ", "2x", "99999999999", "2147483650"},
    {"1", "2", "3", "4", "6", "8", "16", "4096", "0", "4097", "-1", "", "x", "1x", " 1", "99999999999"},
    {"0", "1", "2", "7", "12345", "2147483647", "2147483648", "-1", "", "x", "+1", "007", "1e3", "0x10", " 5",
     "4294967296"},
    {"2.09", "1.23", "2", "3", "1", "100", "0.5", "0.01", "1e1", " 2", "0x1p1", "0", "100.5", "-1", "", "nan",
     "inf", "1.5x"},
    {"1", "2", "3", "10", "100", "1000000", "0", "1000001", "-1", "", "x", "1 ", "+2", "02", "99999999999", "5"},
    {"@/keys.c", "@/k", "@/k.h", "@/look.c", "@", "@/", "@/none/k", "/dev/null", "/dev/full", ""},
    {"@/look.c", "@/a-b+c.x.c", "@/k.c", "@/keys.c", "@/x.c", "@/.c", "@/look.h", "@/bad name.c",
     "@/none/look.c", "@/look", "", "@", "@/.x.c"},
    {"p_", "kw_", "P", "_", "a1", "", "1a", "a-b", "a b", "x", "A_rather_long_prefix_", "_9", "\xc3\xa9"},
    {"1", "2", "3", "4", "8", "256", "0", "257", "-1", "", "x", "2x", " 2", "99999999999"},
};
const std::vector<std::string> operands = {"keys", "-", "--", "--help", "-x", "-?", "-:", "", "@/keys.c", "-b-"};
const char letters[] = "dmrcikRKj";
const char flags[] = "bIvh";
// The kinds of -c and -i, and the entries of their tables that bound the
// time of a run.
constexpr int ratiokind = 4, trieskind = 5;
constexpr size_t smallratio[] = {6, 7}, milliontries = 5, hundredtries = 4;

struct word {
    int kind;
    bool attached;
    size_t value;  // the index into the kind's table, or the flags
};

// The command line's words, in the harness's terms and as text.
struct commandline {
    std::vector<word> words;
    std::vector<std::string> text;
};

commandline decode(const uint8_t *data, size_t nwords, const std::string &dir)
{
    commandline c;
    for (size_t i = 0; i < nwords; i++) {
        word w{data[2 * i] % 12, (data[2 * i] & 16) != 0, data[2 * i + 1]};
        if (w.kind == 0)
            w.value &= 15;
        else if (w.kind <= 9)
            w.value %= values[static_cast<size_t>(w.kind - 1)].size();
        else if (w.kind == 10)
            w.value %= operands.size();
        else
            w.value %= 9;
        c.words.push_back(w);
        if (w.kind == 11)
            break;
    }
    bool small = false;
    for (const word &w : c.words)
        if (w.kind == ratiokind && (w.value == smallratio[0] || w.value == smallratio[1]))
            small = true;
    auto place = [&](std::string s) {
        if (!s.empty() && s[0] == '@')
            s = dir + s.substr(1);
        return s;
    };
    for (word &w : c.words) {
        if (small && w.kind == trieskind && w.value == milliontries)
            w.value = hundredtries;
        if (w.kind == 0) {
            std::string s = "-";
            for (int b = 0; b < 4; b++)
                if (w.value >> b & 1)
                    s += flags[b];
            c.text.push_back(s);
        } else if (w.kind <= 9) {
            std::string opt = std::string("-") + letters[w.kind - 1];
            std::string v = place(values[static_cast<size_t>(w.kind - 1)][w.value]);
            // An empty value in the word would take the next word.
            if (w.attached && !v.empty()) {
                c.text.push_back(opt + v);
            } else {
                c.text.push_back(opt);
                c.text.push_back(v);
            }
        } else if (w.kind == 10) {
            c.text.push_back(place(operands[w.value]));
        } else {
            c.text.push_back(std::string("-") + letters[w.value]);
        }
    }
    return c;
}

// The value of the last word of kind, or null when there is none.
const std::string *last(const commandline &c, int kind, const std::string &dir)
{
    static std::string v;
    const std::string *found = nullptr;
    for (const word &w : c.words)
        if (w.kind == kind) {
            v = values[static_cast<size_t>(kind - 1)][w.value];
            if (!v.empty() && v[0] == '@')
                v = dir + v.substr(1);
            found = &v;
        }
    return found;
}

bool flagged(const commandline &c, char flag)
{
    for (const word &w : c.words)
        if (w.kind == 0)
            for (int b = 0; b < 4; b++)
                if ((w.value >> b & 1) && flags[b] == flag)
                    return true;
    return false;
}

// The setting of the runs: the private directory, the files that stand in
// for standard input and output, and the descriptors they replace.
struct setting {
    std::string dir;
    FILE *in, *out;
    int full, saved0, saved1;
};

int lowestfree()
{
    int fd = dup(0);
    close(fd);
    return fd;
}

// Made at the first run and kept to the end, when the directory goes.
setting &runs()
{
    static setting *s = [] {
        auto *t = new setting{};
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hashgenmainfuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            __builtin_trap();
        t->dir = pattern;
        t->in = std::tmpfile();
        t->out = std::tmpfile();
        t->full = open("/dev/full", O_WRONLY);
        t->saved0 = dup(0);
        t->saved1 = dup(1);
        if (!t->in || !t->out || t->full < 0 || t->saved0 < 0 || t->saved1 < 0)
            __builtin_trap();
        return t;
    }();
    static const int removed = std::atexit([] { rmdir(runs().dir.c_str()); });
    (void)removed;
    return *s;
}

std::string contents(int fd)
{
    std::string s;
    struct stat st;
    if (fstat(fd, &st) != 0)
        __builtin_trap();
    s.resize(static_cast<size_t>(st.st_size));
    if (pread(fd, s.data(), s.size(), 0) != static_cast<ssize_t>(s.size()))
        __builtin_trap();
    return s;
}

std::string filetext(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        __builtin_trap();
    std::string s = contents(fd);
    close(fd);
    return s;
}

// The regular files in dir, as paths; with clear, they are removed.
std::vector<std::string> regular(const std::string &dir, bool clear)
{
    std::vector<std::string> found;
    DIR *d = opendir(dir.c_str());
    if (!d)
        __builtin_trap();
    while (dirent *e = readdir(d)) {
        std::string path = dir + "/" + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            found.push_back(path);
            if (clear)
                unlink(path.c_str());
        }
    }
    closedir(d);
    return found;
}

// The keys of the list as its rules make them: a line each, the last
// without its newline too.
std::vector<std::string> linesof(const std::string &in, bool fold)
{
    std::vector<std::string> keys = splitlines(in);
    if (fold)
        for (std::string &k : keys)
            for (char &ch : k)
                if (ch >= 'A' && ch <= 'Z')
                    ch = static_cast<char>(ch - 'A' + 'a');
    return keys;
}

bool holds(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

// The files of a run that succeeded, against the key count.
void checkfiles(const commandline &c, const std::string &dir, size_t nkeys, const std::vector<std::string> &files)
{
    std::string count = std::to_string(nkeys);
    const std::string *kp = last(c, 8, dir);
    std::string prefix = kp ? *kp : "";
    const std::string *kf = last(c, 6, dir);
    std::string keyfile = kf ? *kf : "";
    const std::string *rf = last(c, 7, dir);
    std::string source = rf ? *rf : "", header;
    if (!source.empty())
        header = source.substr(0, source.size() - 1) + "h";
    for (const std::string &f : files)
        if (f != keyfile && f != source && f != header)
            __builtin_trap();
    auto indir = [&](const std::string &p) { return p.compare(0, dir.size() + 1, dir + "/") == 0; };
    // A file that is also the recogniser's holds what was written last.
    if (!keyfile.empty() && indir(keyfile) && keyfile != source && keyfile != header &&
        !holds(filetext(keyfile), prefix + "nkeys = " + count + ";"))
        __builtin_trap();
    if (!source.empty()) {
        std::string upper = prefix;
        for (char &ch : upper)
            if (ch >= 'a' && ch <= 'z')
                ch = static_cast<char>(ch - 'a' + 'A');
        if (!holds(filetext(source), prefix + "lookup(s, len)") ||
            !holds(filetext(header), "#define " + upper + "NKEYS " + count + "\n"))
            __builtin_trap();
    }
}

// A run that succeeded: the description, unless -R, and the files against
// the keys.
void checkmade(const commandline &c, const std::string &dir, const std::string &in, const std::string &out,
               const std::vector<std::string> &files)
{
    std::vector<std::string> keys = linesof(in, flagged(c, 'I'));
    for (const std::string &k : keys)
        if (k.size() >= linemax || k.find('\0') != std::string::npos)
            __builtin_trap();
    checkfiles(c, dir, keys.size(), files);
    if (last(c, 7, dir)) {
        if (!out.empty())
            __builtin_trap();
        return;
    }
    described x = readback(out);
    if ((out[0] == '1') != flagged(c, 'b'))
        __builtin_trap();
    if (x.m != (keys.empty() ? 1 : static_cast<int32_t>(keys.size())))
        __builtin_trap();
    if (const std::string *d = last(c, 1, dir); d && x.d != std::atoi(d->c_str()))
        __builtin_trap();
    if (const std::string *m = last(c, 2, dir); m && x.maxlen != std::atoi(m->c_str()))
        __builtin_trap();
    for (size_t i = 0; i < keys.size(); i++)
        if (evaluate(x, reinterpret_cast<const unsigned char *>(keys[i].c_str())) != static_cast<int64_t>(i))
            __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    size_t nwords = data[0] & 15;
    if (size < 1 + 2 * nwords)
        return 0;
    static const int times[] = {1, 2, 40, 700};
    bool full = data[0] & 16, unreadable = data[0] & 32;
    std::string in = copies(data + 1 + 2 * nwords, size - 1 - 2 * nwords, times[data[0] >> 6 & 3]);
    if (in.size() > (2u << 20))
        return 0;
    setting &s = runs();
    // Taken at each run: the fuzzer's own runtime may hold more between runs.
    int lowest = lowestfree();
    commandline c = decode(data + 1, nwords, s.dir);
    std::vector<std::string> args = {"hashgen"};
    args.insert(args.end(), c.text.begin(), c.text.end());
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int infd = fileno(s.in), outfd = fileno(s.out);
    if (ftruncate(infd, 0) != 0 || pwrite(infd, in.data(), in.size(), 0) != static_cast<ssize_t>(in.size()) ||
        ftruncate(outfd, 0) != 0 || lseek(outfd, 0, SEEK_SET) != 0)
        __builtin_trap();
    int dirfd = unreadable ? open(s.dir.c_str(), O_RDONLY | O_DIRECTORY) : -1;
    if (dup2(unreadable ? dirfd : infd, 0) < 0 || dup2(full ? s.full : outfd, 1) < 0)
        __builtin_trap();
    std::rewind(stdin);
    std::clearerr(stdout);

    optind = 0;  // glibc: a fresh scan
    // A run ends by returning, never through the hook.
    fatalhook = [] { __builtin_trap(); };
    int status = hashgenmain(static_cast<int>(args.size()), argv.data());
    std::fflush(stdout);
    std::clearerr(stdout);
    if (dup2(s.saved0, 0) < 0 || dup2(s.saved1, 1) < 0)
        __builtin_trap();
    std::rewind(stdin);
    if (dirfd >= 0)
        close(dirfd);

    std::string out = contents(outfd);
    std::vector<std::string> files = regular(s.dir, false);
    if (status < 0 || status > 3 || lowestfree() != lowest)
        __builtin_trap();
    // Standard output is written unless -R alone.
    if (full && status == 0 && !last(c, 7, s.dir))
        __builtin_trap();
    if (status != 0 && (!files.empty() || !out.empty()))
        __builtin_trap();
    if (status == 0 && !full) {
        if (out.compare(0, 15, "usage: hashgen ") == 0) {
            if (!(flagged(c, 'h') || (!c.text.empty() && c.text[0] == "--help")) || !files.empty())
                __builtin_trap();
        } else {
            if (unreadable)
                __builtin_trap();
            checkmade(c, s.dir, in, out, files);
        }
    }
    regular(s.dir, true);
    return 0;
}
