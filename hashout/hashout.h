// hashout: writes the C source of a table-driven hash function from its
// numeric description on standard input.  The edge that the program and
// the harnesses share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hashout {

// The emitter settings, from the command line.
struct settings {
    int32_t charrange = 1;  // tables narrowed to minchar..maxchar; -n clears it
    int32_t strict = 0;     // -s: -1 for keys outside the generated range
    int32_t withlen = 0;    // -l: the length as an argument
};

// Exit status of every fatal check.
constexpr int fatalstatus = 3;

// Called by a failed check after its diagnostic and before the exit; a test
// harness may set it to a routine that does not return (one that throws).
extern void (*fatalhook)();

// Where the description is read from and the source is written to: file
// descriptors, with a fresh reader; a negative outfd discards the output.  A harness may bound
// the bytes written with a non-negative outmax: past it the run stops
// through fatalhook.  A description may declare two billion empty tables,
// which is a run as long as its output, not a fault of the input.
void setfiles(int infd, int outfd, long long outmax = -1);
// Makes the input the len bytes at p instead of a file (setting infd to
// -1), for the harnesses.
void setinput(const unsigned char *p, size_t len);

// The whole run after the command line: header, tables, function.
void emit(const settings &s);

}  // namespace hashout
