// libFuzzer harness: hashgen's whole run, hashgenmain, on a command line and
// a key list.  Byte 0 chooses the run:
//   bits 0-3  the words of the command line, 0 to 15, two bytes each
//   bit 4     standard output is /dev/full
//   bit 5     standard input is a directory, which cannot be read
//   bits 6-7  the list copied 1, 2, 40 or 700 times
// The options are hashgen's own, as its -h lists them: V that take a
// value, in the order listed, and the flags.  A word's first byte picks
// its kind (modulo V + 3), and its bit 4 puts an option's value in the
// same word (-m5); the second picks the value:
//   0        a cluster of the flags (a bit a flag), "-" for none
//   1..V     an option with a value from its table here, or from the
//            table of any option for one this harness has no table of
//   V + 1    a stray operand
//   V + 2    an option without its value, ending the line
// The rest is the key list.  -k, -R and -o write into a private
// directory, emptied after each run; a million tries are taken only when
// no ratio below 1 is given, since each failed try draws whole tables.
//
// A run must end with 0, 1, 2 or the fatal status, with every descriptor
// it opened closed.  One that fails writes nothing on standard output and
// leaves no regular file.  One that succeeds wrote the help, when asked
// for, or a description that, read back here, has the -b, -d and -m given
// and gives each key its line less one (in -o's file when given, and then,
// or with -R, nothing on standard output), and only the files asked for,
// each with the key count.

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
#include "files.h"
#include "lines.h"
#include "fatalstop.h"
#include "oracle.h"

namespace {

// The values of the options this harness knows; "@" stands for the
// private directory.
struct valuerow {
    char letter;
    std::vector<std::string> values;
};
const valuerow known[] = {
    {'d', {"2", "3", "2", "3", "1", "4", "0", "", "x", "-2", "02", "+3", "3 ", "2x", "99999999999", "2147483650"}},
    {'m', {"1", "2", "3", "4", "6", "8", "16", "4096", "0", "4097", "-1", "", "x", "1x", " 1", "99999999999"}},
    {'r', {"0", "1", "2", "7", "12345", "2147483647", "2147483648", "-1", "", "x", "+1", "007", "1e3", "0x10", " 5",
           "4294967296"}},
    {'c', {"2.09", "1.23", "2", "3", "1", "100", "0.5", "0.01", "1e1", " 2", "0x1p1", "0", "100.5", "-1", "", "nan",
           "inf", "1.5x"}},
    {'i', {"1", "2", "3", "10", "100", "1000000", "0", "1000001", "-1", "", "x", "1 ", "+2", "02", "99999999999", "5"}},
    {'k', {"@/keys.c", "@/k", "@/k.h", "@/look.c", "@", "@/", "@/none/k", "/dev/null", "/dev/full", ""}},
    {'R', {"@/look.c", "@/a-b+c.x.c", "@/k.c", "@/keys.c", "@/x.c", "@/.c", "@/look.h", "@/bad name.c",
           "@/none/look.c", "@/look", "", "@", "@/.x.c"}},
    {'K', {"p_", "kw_", "P", "_", "a1", "", "1a", "a-b", "a b", "x", "A_rather_long_prefix_", "_9", "\xc3\xa9"}},
    {'o', {"@/desc", "@/d.txt", "@/k", "@/look.c", "@/look.h", "@", "@/none/d", "/dev/null", "/dev/full", ""}},
    {'j', {"1", "2", "3", "4", "8", "256", "0", "257", "-1", "", "x", "2x", " 2", "99999999999"}},
};
// The values of an option this harness has no row of: all the others'.
const std::vector<std::string> &anyvalue()
{
    static std::vector<std::string> all;
    if (all.empty())
        for (const valuerow &r : known)
            all.insert(all.end(), r.values.begin(), r.values.end());
    return all;
}
const std::vector<std::string> operands = {"keys", "-", "--", "--help", "-x", "-?", "-:", "", "@/keys.c", "-b-"};
// The entries of the tables of -c and -i that bound the time of a run.
constexpr size_t smallratio[] = {6, 7}, milliontries = 5, hundredtries = 4;

// hashgen's options, read from its -h: letters, each "[-x" in its usage
// line, with a value when a space and a name follow.
struct optionset {
    std::string letters;  // those with a value, in the usage's order
    std::string flags;
    std::vector<const std::vector<std::string> *> values;  // of each letter
};
const optionset &options();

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

// The kind of option letter, 1 to V, or 0 when hashgen has none.
int kindof(char letter)
{
    size_t at = options().letters.find(letter);
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

const std::vector<std::string> &valuesof(int kind)
{
    return *options().values[static_cast<size_t>(kind - 1)];
}

commandline decode(const uint8_t *data, size_t nwords, const std::string &dir)
{
    const optionset &o = options();
    int v = static_cast<int>(o.letters.size()), operand = v + 1, dangling = v + 2;
    commandline c;
    for (size_t i = 0; i < nwords; i++) {
        word w{data[2 * i] % (v + 3), (data[2 * i] & 16) != 0, data[2 * i + 1]};
        if (w.kind == 0)
            w.value &= (size_t{1} << o.flags.size()) - 1;
        else if (w.kind <= v)
            w.value %= valuesof(w.kind).size();
        else if (w.kind == operand)
            w.value %= operands.size();
        else
            w.value %= static_cast<size_t>(v);
        c.words.push_back(w);
        if (w.kind == dangling)
            break;
    }
    // Only the known tables of -c and -i have the entries that bound a run.
    int ratiokind = kindof('c'), trieskind = kindof('i');
    bool small = false;
    for (const word &w : c.words)
        if (ratiokind > 0 && w.kind == ratiokind && valuesof(ratiokind) == known[3].values &&
            (w.value == smallratio[0] || w.value == smallratio[1]))
            small = true;
    auto place = [&](std::string s) {
        if (!s.empty() && s[0] == '@')
            s = dir + s.substr(1);
        return s;
    };
    for (word &w : c.words) {
        if (small && trieskind > 0 && w.kind == trieskind && valuesof(trieskind) == known[4].values &&
            w.value == milliontries)
            w.value = hundredtries;
        if (w.kind == 0) {
            std::string s = "-";
            for (size_t b = 0; b < o.flags.size(); b++)
                if (w.value >> b & 1)
                    s += o.flags[b];
            c.text.push_back(s);
        } else if (w.kind <= v) {
            std::string opt = std::string("-") + o.letters[static_cast<size_t>(w.kind - 1)];
            std::string val = place(valuesof(w.kind)[w.value]);
            // An empty value in the word would take the next word.
            if (w.attached && !val.empty()) {
                c.text.push_back(opt + val);
            } else {
                c.text.push_back(opt);
                c.text.push_back(val);
            }
        } else if (w.kind == operand) {
            c.text.push_back(place(operands[w.value]));
        } else {
            c.text.push_back(std::string("-") + o.letters[w.value]);
        }
    }
    return c;
}

// The value of the last -letter, or null when there is none.
const std::string *last(const commandline &c, char letter, const std::string &dir)
{
    static std::string v;
    const std::string *found = nullptr;
    int kind = kindof(letter);
    for (const word &w : c.words)
        if (kind > 0 && w.kind == kind) {
            v = valuesof(kind)[w.value];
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
            for (size_t b = 0; b < options().flags.size(); b++)
                if ((w.value >> b & 1) && options().flags[b] == flag)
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
        t->dir = tempdir();
        t->in = std::tmpfile();
        t->out = std::tmpfile();
        t->full = open("/dev/full", O_WRONLY);
        t->saved0 = dup(0);
        t->saved1 = dup(1);
        if (!t->in || !t->out || t->full < 0 || t->saved0 < 0 || t->saved1 < 0)
            __builtin_trap();
        return t;
    }();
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

const optionset &options()
{
    static const optionset o = [] {
        // hashgen -h, on standard output, into a file of its own.
        FILE *f = std::tmpfile();
        int saved = dup(1);
        if (!f || saved < 0 || dup2(fileno(f), 1) < 0)
            __builtin_trap();
        char name[] = "hashgen", help[] = "-h";
        char *argv[] = {name, help, nullptr};
        optind = 0;
        int status = hashgenmain(2, argv);
        std::fflush(stdout);
        if (dup2(saved, 1) < 0 || status != 0)
            __builtin_trap();
        close(saved);
        std::string text = contents(fileno(f));
        std::fclose(f);
        std::string usage = text.substr(0, text.find('\n'));
        optionset r;
        for (size_t at = 0; (at = usage.find("[-", at)) != std::string::npos && at + 3 < usage.size(); at += 2)
            (usage[at + 3] == ' ' ? r.letters : r.flags) += usage[at + 2];
        for (char l : r.letters) {
            const std::vector<std::string> *v = &anyvalue();
            for (const valuerow &k : known)
                if (k.letter == l)
                    v = &k.values;
            r.values.push_back(v);
        }
        if (r.letters.empty() || r.flags.empty())
            __builtin_trap();
        return r;
    }();
    return o;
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
    const std::string *kp = last(c, 'K', dir);
    std::string prefix = kp ? *kp : "";
    const std::string *kf = last(c, 'k', dir);
    std::string keyfile = kf ? *kf : "";
    const std::string *rf = last(c, 'R', dir);
    std::string source = rf ? *rf : "", header;
    if (!source.empty())
        header = source.substr(0, source.size() - 1) + "h";
    const std::string *of = last(c, 'o', dir);
    std::string description = of ? *of : "";
    for (const std::string &f : files)
        if (f != keyfile && f != source && f != header && f != description)
            __builtin_trap();
    auto indir = [&](const std::string &p) { return p.compare(0, dir.size() + 1, dir + "/") == 0; };
    // A file that is also the recogniser's holds what was written last.
    if (!keyfile.empty() && indir(keyfile) && keyfile != source && keyfile != header && keyfile != description &&
        !holds(filetext(keyfile), prefix + "nkeys = " + count + ";"))
        __builtin_trap();
    if (!source.empty()) {
        std::string upper = prefix;
        for (char &ch : upper)
            if (ch >= 'a' && ch <= 'z')
                ch = static_cast<char>(ch - 'a' + 'A');
        if ((source != description && !holds(filetext(source), prefix + "lookup(s, len)")) ||
            (header != description && !holds(filetext(header), "#define " + upper + "NKEYS " + count + "\n")))
            __builtin_trap();
    }
}

// A run that succeeded: the description, on standard output or in -o's
// file, unless -R alone, and the files against the keys.
void checkmade(const commandline &c, const std::string &dir, const std::string &in, const std::string &out,
               const std::vector<std::string> &files)
{
    std::vector<std::string> keys = linesof(in, flagged(c, 'I'));
    for (const std::string &k : keys)
        if (k.size() >= linemax || k.find('\0') != std::string::npos)
            __builtin_trap();
    checkfiles(c, dir, keys.size(), files);
    const std::string *of = last(c, 'o', dir), *kf = last(c, 'k', dir), *rf = last(c, 'R', dir);
    if ((rf || of) && !out.empty())
        __builtin_trap();
    if (!of && rf)
        return;
    std::string text = out;
    if (of) {
        // A file that another output shares holds what was written last;
        // one outside the directory (/dev/null) keeps nothing.
        std::string source = rf ? *rf : "", header = rf ? source.substr(0, source.size() - 1) + "h" : "";
        if ((kf && *kf == *of) || *of == source || *of == header || of->compare(0, dir.size() + 1, dir + "/") != 0)
            return;
        text = filetext(*of);
    }
    described x = readback(text);
    if ((text[0] == '1') != flagged(c, 'b'))
        __builtin_trap();
    if (x.m != (keys.empty() ? 1 : static_cast<int32_t>(keys.size())))
        __builtin_trap();
    if (const std::string *d = last(c, 'd', dir); d && x.d != std::atoi(d->c_str()))
        __builtin_trap();
    if (const std::string *m = last(c, 'm', dir); m && x.maxlen != std::atoi(m->c_str()))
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
    // Standard output is written unless -R or -o.
    if (full && status == 0 && !last(c, 'R', s.dir) && !last(c, 'o', s.dir) && !flagged(c, 'h'))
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
