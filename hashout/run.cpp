// The run: one reader and one buffer, the fatal check that ends them both,
// and the seams of the harnesses.

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "fatal.h"
#include "hashout.h"
#include "writec.h"

namespace hashout {

void (*fatalhook)() = nullptr;

namespace {

reader in;
buffer out;

}  // namespace

void fatal(const char *routine, const char *cond, const std::string &where)
{
    flushbuf(out);
    giveback(in);
    std::string line = "hashout: ";
    line += routine;
    line += " (hashout): check failed: ";
    line += cond;
    line += "; ";
    line += where;
    line += "\n";
    ssize_t ignored = write(2, line.data(), line.size());
    (void)ignored;
    if (fatalhook)
        fatalhook();
    std::exit(fatalstatus);
}

void setfiles(int infd, int outfd, long long outmax)
{
    readfrom(in, infd);
    writeto(out, outfd, outmax);
}

void setinput(const unsigned char *p, size_t len)
{
    readfrom(in, p, len);
}

void emit(const settings &s)
{
    writeheader(in, out);
    writeg(in, out, in.h);
    for (int32_t t = 0; t < in.h.d; t++)
        writet(in, out, in.h, s, t);
    endinput(in);
    writehash(out, in.h, s);
    flushbuf(out);
    giveback(in);
}

}  // namespace hashout
