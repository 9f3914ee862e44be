// boot-sim as a user runs it: console bytes on stdout, the report on stderr, the exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console_lines.h"
#include "image_build.h"
#include "rig.h"
#include "run_program.h"

namespace {

ProgramRun boot_sim(std::vector<std::string> args) {
    args.insert(args.begin(), BOOT_SIM);
    return run_program(args);
}

const std::string kImage = std::string(ZARVOTH_BUILD_DIR) + "/loader.elf";
const std::string kLinked = std::string(ZARVOTH_BUILD_DIR) + "/loader-linked.elf";

TEST(BootSim, PrintsTheConsoleAndWhatTheKernelReceived) {
    ProgramRun r = boot_sim({"--a0", "0x11", "--a1", "0xffffffff", "--a2", "0", "--a3", "0x80001234", "--linked", kLinked,
                         kImage});
    EXPECT_EQ(r.status, 0) << r.err;

    // Byte for byte what the rig's UART received on the same boot.
    rig::Rig board;
    rig::BootOptions options;
    options.args = {0x11, 0xffffffff, 0, 0x80001234};
    rig::Outcome o = board.boot(rig::load_image_file(kImage), options);
    ASSERT_EQ(o.end, rig::End::kKernelEntered) << o.describe();
    EXPECT_EQ(r.out, board.console());
    EXPECT_NE(r.out.find(console_lines::start_message(KERNEL_ADDRESS)), std::string::npos) << r.out;

    EXPECT_NE(r.err.find("kernel entered at 0x80060000"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the kernel received: a0 0x00000011  a1 0xffffffff  a2 0x00000000  a3 0x80001234"),
              std::string::npos)
        << r.err;
    // The test kernel stops in its own loop: nothing the simulator lacks was needed.
    EXPECT_NE(r.err.find("then the kernel: halted in the loop at 0x8006"), std::string::npos) << r.err;
}

TEST(BootSim, NonZeroExitWhenTheBootHalts) {
    // A properties byte of 225: the loader reports it and halts.
    BuiltImage bad = build_image("boot-sim-halt", header_only_payload(64, 225), true);
    ASSERT_TRUE(bad.ok()) << bad.error;
    ProgramRun r = boot_sim({"--linked", bad.linked(), bad.bin()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find(console_lines::kAfterBannerBadProperties), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("halted in the loop at 0x818"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(hw_halt+0x0)"), std::string::npos) << r.err;  // the loader's one halt, by its C name
    EXPECT_NE(r.err.find("1 syncs and 7 coprocessor 0 writes"), std::string::npos) << r.err;
}

// Bad options: exit 2 and one line naming the option, before anything runs.
TEST(BootSim, UsageErrors) {
    struct Case { std::vector<std::string> args; const char* message; };
    const Case cases[] = {
        {{}, "boot-sim: no image given"},
        {{"--budget"}, "boot-sim: --budget needs a value"},
        {{"--a0", "12x", kImage}, "boot-sim: --a0 takes a number, not '12x'"},
        {{"--ram", "385", kImage}, "boot-sim: --ram 385 is above 384"},
        {{"--ram", "0", kImage}, "boot-sim: --ram 0 is below 1"},
        {{"--frobnicate", "1", kImage}, "boot-sim: unknown option --frobnicate"},
        {{kImage, kImage}, "boot-sim: more than one image"},
        {{"--entry", "0x80060002", kImage}, "boot-sim: --entry 0x80060002 is not a word address"},
        {{"--entry", "0x800fff00", "--ram", "1", kImage}, "bytes at 0x800fff00 do not fit in 1 MB of RAM"},
        {{"/nonexistent/loader.elf"}, "boot-sim: /nonexistent/loader.elf: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ProgramRun r = boot_sim(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
