/*
 * Passes the process arguments to qMain, whose result becomes the exit code.
 */
#include "startup.h"

int main(int argc, char **argv)
{
    return qMain(argc, argv);
}
