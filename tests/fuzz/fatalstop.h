// The seam of the harnesses: a fatal check throws out of the run instead of
// exiting the process.
#pragma once

struct fatalstop {};

[[noreturn]] inline void stop()
{
    throw fatalstop{};
}
