// boot-sim as a user runs it: console bytes on stdout, the report on stderr, the exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image_build.h"
#include "rig.h"

extern char** environ;

namespace {

struct Result {
    int status;
    std::string out, err;
};

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Result boot_sim(std::vector<std::string> args) {
    args.insert(args.begin(), BOOT_SIM);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string base = std::string(ZARVOTH_BUILD_DIR) + "/rig_boot_sim_test." + std::to_string(getpid());
    std::string out = base + ".out", err = base + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(out), read_text(err)};
    unlink(out.c_str());
    unlink(err.c_str());
    return r;
}

const std::string kImage = std::string(ZARVOTH_BUILD_DIR) + "/loader.elf";
const std::string kLinked = std::string(ZARVOTH_BUILD_DIR) + "/loader-linked.elf";

TEST(BootSim, PrintsTheConsoleAndWhatTheKernelReceived) {
    Result r = boot_sim({"--a0", "0x11", "--a1", "0xffffffff", "--a2", "0", "--a3", "0x80001234", "--linked", kLinked,
                         kImage});
    EXPECT_EQ(r.status, 0) << r.err;

    // Byte for byte what the rig's UART received on the same boot.
    rig::Rig board;
    rig::BootOptions options;
    options.args = {0x11, 0xffffffff, 0, 0x80001234};
    rig::Outcome o = board.boot(rig::load_image_file(kImage), options);
    ASSERT_EQ(o.end, rig::End::kKernelEntered) << o.describe();
    EXPECT_EQ(r.out, board.console());
    EXPECT_NE(r.out.find("Starting kernel at 80060000...\n\r"), std::string::npos) << r.out;

    EXPECT_NE(r.err.find("kernel entered at 0x80060000"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the kernel received: a0 0x00000011  a1 0xffffffff  a2 0x00000000  a3 0x80001234"),
              std::string::npos)
        << r.err;
}

TEST(BootSim, NonZeroExitWhenTheBootHalts) {
    // A properties byte of 225: the loader reports it and halts.
    BuiltImage bad = build_image("boot-sim-halt", header_only_payload(64, 225), true);
    ASSERT_TRUE(bad.ok()) << bad.error;
    Result r = boot_sim({"--linked", bad.linked(), bad.bin()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("Incorrect LZMA stream properties!\n\r"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("halted in the loop at 0x818"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(hw_halt()+0x0)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1 syncs and 7 coprocessor 0 writes"), std::string::npos) << r.err;
}

TEST(BootSim, UsageErrors) {
    struct Case { std::vector<std::string> args; const char* message; };
    const Case cases[] = {
        {{}, "no image given"},
        {{"--budget"}, "missing value for --budget"},
        {{"--a0", "12x", kImage}, "bad value for --a0: 12x"},
        {{"--ram", "385", kImage}, "bad value for --ram: 385"},
        {{"--frobnicate", "1", kImage}, "unknown option --frobnicate"},
        {{kImage, kImage}, "more than one image"},
        {{"--entry", "0x80060002", kImage}, "entry must be a word address"},
        {{"/nonexistent/loader.elf"}, "cannot read /nonexistent/loader.elf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Result r = boot_sim(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
