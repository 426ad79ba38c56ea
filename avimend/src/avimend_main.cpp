/*
 * Hands the command line to AvimendMain and returns its exit status.
 */
#include "avimend.h"

int main(int argc, char** argv)
{
    return AvimendMain(argc, argv);
}
