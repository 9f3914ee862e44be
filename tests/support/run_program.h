// Runs a program for a test as a user would from a terminal, without a shell: the arguments
// go to it exactly as given, stdin reads /dev/null, stdout and stderr come back whole.
#ifndef ZARVOTH_TESTS_RUN_PROGRAM_H
#define ZARVOTH_TESTS_RUN_PROGRAM_H

#include <string>
#include <vector>

struct ProgramRun {
    int status = -1;  // the exit status; 128 + the signal number if a signal ended it
    std::string out;  // all of stdout
    std::string err;  // all of stderr
};

// Runs the program at the path args[0] (PATH is not searched) with `args`, in the test's
// working directory and environment, and waits for it. Throws std::runtime_error if it
// cannot be started.
ProgramRun run_program(const std::vector<std::string>& args);

#endif
