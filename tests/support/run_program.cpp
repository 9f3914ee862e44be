// Test programs run with posix_spawn (see run_program.h). Both output pipes are drained
// together, so a program that fills one while the test waits on the other cannot stall.
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

// Starts the program with its output on two pipes, reads both to their end, and only then collects
// the exit status. Waiting for the exit first could hang, because a program blocked on a full pipe
// never ends.
extern char** environ;

namespace {

[[noreturn]] void fail(const std::string& what, int error) {
    throw std::runtime_error(what + ": " + std::strerror(error));
}

}  // namespace

ProgramRun run_program(const std::vector<std::string>& args) {
    if (args.empty()) throw std::runtime_error("run_program: no program given");
    int out[2], err[2];
    // O_CLOEXEC keeps the original pipe ends out of the started program; the copies that dup2
    // makes on stdout and stderr stay open there.
    if (pipe2(out, O_CLOEXEC) != 0) fail("pipe", errno);
    if (pipe2(err, O_CLOEXEC) != 0) {
        // close may overwrite errno, so the cause is kept first.
        const int error = errno;
        close(out[0]);
        close(out[1]);
        fail("pipe", error);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held these write ends, read would never report end of file and the loop
    // below would not finish.
    close(out[1]);
    close(err[1]);
    // posix_spawn returns its error number instead of setting errno.
    if (spawned != 0) {
        close(out[0]);
        close(err[0]);
        fail("cannot run " + args[0], spawned);
    }

    ProgramRun run;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&run.out, &run.err};
    int open_pipes = 2;
    while (open_pipes > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            fail("poll", errno);
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up without data also passes this test, so the read below sees the end of
            // file.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;  // poll skips it from now on
                --open_pipes;
            }
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) fail("waitpid", errno);
    }
    // A program killed by signal 9 gives 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}
