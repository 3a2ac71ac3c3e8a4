// The one diagnostic line of a failed check.
#pragma once

#include <string>

namespace hashout {

// Writes "hashout: routine (hashout): check failed: cond; where", the
// output so far written and the input not consumed given back first, then
// stops the run.
[[noreturn]] void fatal(const char *routine, const char *cond, const std::string &where);

}  // namespace hashout
