#include "run.h"

#include "child.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

optionset optionsof(int bits)
{
    optionset o{!(bits & 1), (bits & 2) != 0, (bits & 4) != 0, {}};
    if (!o.narrow)
        o.args.push_back("-n");
    if (o.strict)
        o.args.push_back("-s");
    if (o.withlen)
        o.args.push_back("-l");
    return o;
}

namespace {

// The line of a file, from 1, or "" past its end.
std::string lineof(const std::string &path, long n)
{
    std::ifstream f(path);
    std::string line;
    for (long i = 0; i < n && std::getline(f, line); i++)
        if (i == n - 1)
            return line;
    return "";
}

// The warnings that the fixed text itself draws, each where it arises: the
// unused len of -l without -s; gcc's on the byte test of -s when the range
// reaches 0 or 255 (an unsigned char is never below 0 or above 255); and
// clang's on the length test of -s -l when the length range is empty, as
// an empty list's 1..0 is (len < 1 || len > 0 always holds).
bool allowedwarning(const std::string &diag, const std::string &source)
{
    if (diag.find("[-Wunused-parameter]") != std::string::npos)
        return diag.find("'len'") != std::string::npos || diag.find("\u2018len\u2019") != std::string::npos;
    if (diag.find("[-Wtautological-overlap-compare]") != std::string::npos && diag.starts_with(source + ":")) {
        std::string line = lineof(source, std::atol(diag.c_str() + source.size() + 1));
        long lo, hi;
        return std::sscanf(line.c_str(), " if (len < %ld || len > %ld)", &lo, &hi) == 2 && hi == lo - 1;
    }
    if (diag.find("[-Wtype-limits]") == std::string::npos || !diag.starts_with(source + ":"))
        return false;
    std::string line = lineof(source, std::atol(diag.c_str() + source.size() + 1));
    return line.find("if (*kp < ") != std::string::npos &&
           (line.find("*kp < 0 ") != std::string::npos || line.find("*kp > 255)") != std::string::npos);
}

// The example driver, compiled once a process for each form with the flags
// of the lookups; a warning in it fails.
result driverobject(bool withlen, std::string &path)
{
    static std::string made[2];
    if (!made[withlen].empty()) {
        path = made[withlen];
        return {0, "", ""};
    }
    std::string obj = tempdir() + "/driver.o";
    result r = run(CCOMPILER, {"-O1", "-Wall", "-Wextra", "-Werror", withlen ? "-DWITHLEN" : "-DPLAIN", "-c", "-o",
                               obj, EXAMPLES "/driver.c"},
                   "");
    if (r.status == 0)
        path = made[withlen] = obj;
    return r;
}

}  // namespace

std::string keptcompile(const std::string &what)
{
    const char *dir = std::getenv("HASHTEST_COMPILED");
    return dir && *dir ? std::string(dir) + "/" + std::to_string(std::hash<std::string>{}(what)) : "";
}

bool fromkept(const std::string &path, const std::string &what, const std::string &out)
{
    if (path.empty() || access(path.c_str(), F_OK) != 0 || readfile(path) != what)
        return false;
    if (!out.empty()) {
        writefile(out, readfile(path + ".out"));
        chmod(out.c_str(), 0700);
    }
    return true;
}

void keepcompile(const std::string &path, const std::string &what, const std::string &out)
{
    if (path.empty())
        return;
    // Each file written whole under another name, then renamed, the entry
    // last: tests that run side by side never read half of one.
    std::string part = path + "." + std::to_string(getpid());
    if (!out.empty()) {
        writefile(part, readfile(out));
        std::rename(part.c_str(), (path + ".out").c_str());
    }
    writefile(part, what);
    std::rename(part.c_str(), path.c_str());
}

result runkept(const std::string &prog, const std::vector<std::string> &args, const std::string &input)
{
    struct stat st;
    if (stat(prog.c_str(), &st) != 0)
        return run(prog, args, input);
    std::string what = prog + '\0' + std::to_string(st.st_size) + '\0' + std::to_string(st.st_mtim.tv_sec) + '.' +
                       std::to_string(st.st_mtim.tv_nsec);
    for (const auto &a : args)
        what += '\0' + a;
    what += '\0' + input;
    std::string kept = keptcompile(what);
    static std::string dir = tempdir();
    std::string out = dir + "/kept";
    if (fromkept(kept, what, out))
        return {0, readfile(out), ""};
    result r = run(prog, args, input);
    if (r.status == 0 && r.err.empty()) {
        writefile(out, r.out);
        keepcompile(kept, what, out);
    }
    return r;
}

result compilelookup(const std::string &source, bool withlen, const std::string &exe)
{
    std::string what = std::string(CCOMPILER) + (withlen ? " -DWITHLEN -fwrapv\n" : " -DPLAIN -fwrapv\n") + readfile(source);
    std::string kept = keptcompile(what);
    if (fromkept(kept, what, exe))
        return {0, "", ""};
    std::string driver;
    result d = driverobject(withlen, driver);
    if (d.status != 0)
        return d;
    // The sums of g wrap, as the run-time library's do, where a hostile
    // description would make them overflow.
    result r = run(CCOMPILER, {"-O1", "-Wall", "-Wextra", "-fwrapv", "-o", exe, source, driver}, "");
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);)
        if (line.find(": warning: ") != std::string::npos && !allowedwarning(line, source) && r.status == 0) {
            r.status = 1;
            r.err = "a warning that the fixed text does not draw: " + line + "\n" + r.err;
        }
    if (r.status == 0)
        keepcompile(kept, what, exe);
    return r;
}

std::vector<long> lookup(const std::string &exe, const std::vector<std::string> &keys)
{
    std::string in;
    for (const auto &k : keys)
        in += k + "\n";
    result r = run(exe, {}, in);
    std::vector<long> v;
    if (r.status != 0)
        return v;
    // Each line: the key, a space, the value.
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        v.push_back(std::stol(line.substr(line.rfind(' ') + 1)));
    return v;
}

std::string lines(const std::vector<std::string> &keys)
{
    std::string s;
    for (const auto &k : keys)
        s += k + "\n";
    return s;
}

std::string le32(int32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++)
        s[i] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
    return s;
}

std::string le64(double c)
{
    uint64_t bits;
    std::memcpy(&bits, &c, 8);
    std::string s(8, '\0');
    for (int i = 0; i < 8; i++)
        s[i] = static_cast<char>(bits >> (8 * i));
    return s;
}

result run(const std::string &prog, const std::vector<std::string> &args,
           const std::string &input, long memlimit)
{
    static std::string dir = tempdir();
    child c;
    c.in = dir + "/in", c.out = dir + "/out", c.err = dir + "/err";
    writefile(c.in, input);
    c.argv.push_back(prog);
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    // A sanitized program run here checks its memory, not its leaks at the
    // exit, which cost more than the run: the harnesses run the same code
    // in one process and check those.
    const char *asan = std::getenv("ASAN_OPTIONS");
    c.env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
    c.memlimit = memlimit;
    ended e = runchild(c);
    result r;
    r.status = !e.started ? 127 : e.signal ? 128 + e.signal : e.status;
    r.out = readfile(c.out);
    r.err = readfile(c.err);
    return r;
}
