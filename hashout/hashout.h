// hashout: writes the C source of a table-driven hash function from its
// numeric description on standard input.
#pragma once

#include <cstddef>
#include <cstdint>

// Emitter settings, set once by parseargs.
extern int32_t charrange;
extern int32_t strict;
extern int32_t withlen;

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

// The whole run after parseargs: header, tables, function.
void emit();
