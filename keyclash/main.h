// keyclash's command line and run.
#pragma once

#include <cstdint>

// The value of -m: as atoi reads it, clamped to the int range.
int32_t readm(const char *s);
void parseargs(int argc, char **argv);
int keyclashmain(int argc, char **argv);
