// ondrilo-index: the program block of the command-line front end.

#include "cli/index_command.h"

int main(int argc, char** argv)
{
    return ondrilo::cli::runIndex(argc, argv);
}
