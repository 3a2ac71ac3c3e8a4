// What hashgen -v reports on standard error, for the tests and the bench.
#pragma once

#include <climits>
#include <cstdlib>
#include <string>

// The tries in err, hashgen's standard error: the count in the last
// ", N try" or ", N tries" (with -R, the recogniser's line is last); -1
// when there is none.
inline int triesof(const std::string &err)
{
    for (size_t at = err.rfind(" tr"); at != std::string::npos && at > 0; at = err.rfind(" tr", at - 1)) {
        if (err.compare(at, 4, " try") != 0 && err.compare(at, 6, " tries") != 0)
            continue;
        size_t from = err.find_last_not_of("0123456789", at - 1);
        if (from == std::string::npos || from + 1 == at || from < 1 || err.compare(from - 1, 2, ", ") != 0)
            continue;
        long tries = std::strtol(err.c_str() + from + 1, nullptr, 10);
        return tries <= INT_MAX ? static_cast<int>(tries) : -1;
    }
    return -1;
}
