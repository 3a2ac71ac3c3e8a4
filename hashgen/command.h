// hashgen's command line and run, apart from main, for a harness that runs
// it again and again in one process.
#pragma once

// hashgen on argv, standard input and standard output: the exit status,
// 0 when a description (or the help) was written.  A run that fails has
// written its message, removed the files it opened and let go of all it
// held; it never exits.
int hashgenmain(int argc, char **argv);
