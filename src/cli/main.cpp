/*
 * Passes the arguments after the program name to RunCli and returns its result as the exit status.
 */
#include <iostream>

#include "cli/CliCommands.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return korvane::RunCli(args, std::cout, std::cerr);
}
