// hashgen's run apart from main, for a harness that runs it again and again
// in one process.
#pragma once

struct keyset;

// The keys of the last run, left to the caller: the program keeps them to
// the end of the process.
extern keyset *hashkeys;

// The status a run that ends early exits with, set before fatalhook is
// called, so that a hook that does not return can tell it.
extern int hashgenstatus;

// hashgen on argv, standard input and standard output; returns 0 when a
// description was written.  A run that ends early releases what it holds,
// removes the files it opened, calls fatalhook (the one set before the run)
// when set, and exits.
int hashgenmain(int argc, char **argv);
