// boot-sim once the kernel runs. The simulator has the board's RAM and UART only, so a real
// kernel soon touches something else: the report must say that in plain words, with the
// address, and the exit status stays 0, since the loader's part (entering the kernel) succeeded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_lines.h"
#include "image_build.h"
#include "lzma_alone.h"
#include "rig.h"
#include "run_program.h"

namespace {

TEST(BootSimAfterEntry, AnUnmodelledAddressEndsTheRunNotTheBoot) {
    BuiltImage image = build_image("unmodelled", lzma_alone_encode(read_file(UNMODELLED_KERNEL_BIN), {}));
    ASSERT_TRUE(image.ok()) << image.error;
    const rig::Symbols kernel = rig::load_symbols(UNMODELLED_KERNEL_ELF);
    auto hex = [](uint32_t v) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08x", v);
        return std::string(text);
    };

    const struct {
        const char* a0;  // the fixture's choice of access
        std::string says;
    } rows[] = {
        {"0", "then the kernel read from 0xb8060000 (physical 0x18060000) at pc " + hex(kernel.at("load"))},
        {"1", "then the kernel wrote to 0xb8060000 (physical 0x18060000) at pc " + hex(kernel.at("store"))},
        {"2", "then the kernel fetched an instruction from 0xb8060000 (physical 0x18060000)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.says);
        ProgramRun run = run_program({BOOT_SIM, "--a0", row.a0, "--linked", image.linked(), image.elf()});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(console_lines::start_message(KERNEL_ADDRESS)), std::string::npos) << run.out;
        EXPECT_EQ(run.err.rfind("boot-sim: kernel entered at 0x80060000\n", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
        const std::string plainly =
            ", which the simulator does not model: it models only RAM (physical 0x00000000..0x03ffffff) and the UART"
            " (physical 0x18020000)\n  the loader's part succeeded: it entered the kernel\n";
        EXPECT_NE(run.err.find(row.says + plainly), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("fault"), std::string::npos) << run.err;
    }
}

}  // namespace
