// keyclash -m maxlen: reports the first pair of keys that no table-driven
// hash function with maxlen table rows can tell apart.

#include "keyclash.h"

int main(int argc, char **argv)
{
    return keyclashmain(argc, argv);
}
