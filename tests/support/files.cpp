/*
 * Reads and writes go through binary streams, while new directories join one static list that an
 * exit handler empties from disk.
 */
#include "files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <unistd.h>

std::string readfile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    // An empty file sets failbit on s only, so the result is still "".
    s << f.rdbuf();
    return s.str();
}

void writefile(const std::string &path, const std::string &data)
{
    std::ofstream f(path, std::ios::binary);
    f << data;
    if (!f)
        throw std::runtime_error("cannot write " + path);
}

namespace {

std::vector<std::string> &madedirs()
{
    static std::vector<std::string> dirs;
    return dirs;
}

void removedirs()
{
    for (const auto &d : madedirs()) {
        // With an error code, one failed removal does not throw and the rest are still tried.
        std::error_code ec;
        std::filesystem::remove_all(d, ec);
    }
}

}  // namespace

std::string tempdir()
{
    // Calling madedirs() first constructs the list before the handler is registered, so at exit
    // the handler runs before the list is destroyed.
    if (madedirs().empty())
        std::atexit(removedirs);
    const char *t = std::getenv("TMPDIR");
    std::string tmpl = std::string(t && *t ? t : "/tmp") + "/hashtest.XXXXXX";
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    madedirs().push_back(tmpl);
    return tmpl;
}
