// hashgen: the program; its command line and run are command.cpp's.

#include "command.h"

int main(int argc, char **argv)
{
    return hashgenmain(argc, argv);
}
