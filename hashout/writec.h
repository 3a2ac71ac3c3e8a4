// The C writer: the comment block that repeats the header, the tables as
// static arrays, and the function hash.  Every value is written as soon as
// it is read; nothing but the header is kept.
#pragma once

#include <cstdint>

#include "buffer.h"
#include "hashout.h"
#include "reader.h"

namespace hashout {

// Reads the mode flag and the header into r.h, each value's line written
// as soon as it is read.
void writeheader(reader &r, buffer &o);

// g, then character table t: each value written as it is read.
void writeg(reader &r, buffer &o, const header &h);
void writet(reader &r, buffer &o, const header &h, const settings &s, int32_t t);

// The function, from the header and the settings alone.
void writehash(buffer &o, const header &h, const settings &s);

}  // namespace hashout
