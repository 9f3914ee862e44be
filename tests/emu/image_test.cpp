// The image linker: which payloads it refuses (one line naming the value and the limit),
// that equal inputs give equal bytes, and the memory map it prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image_build.h"
#include "memory_map.h"
#include "payload_format.h"
#include "rig.h"
#include "run_program.h"
#include "show.h"

namespace {

// A header (8 MiB dictionary), then `body` filler bytes.
std::vector<uint8_t> header(uint8_t properties, uint64_t size, size_t body = 64) {
    std::vector<uint8_t> p(payload_format::kHeaderSize + body, 0x5a);
    payload_format::write_header(p.data(), properties, 1u << 23, size);
    return p;
}

TEST(ImageBuild, RefusesPayloadsOutsideTheLimits) {
    const struct {
        const char* name;
        std::vector<uint8_t> payload;
        std::vector<std::string> says;  // the value and the limit
    } rows[] = {
        {"short", std::vector<uint8_t>(12, 0), {"12 bytes", "13 header bytes"}},
        {"properties", header(225, 100), {"225", "below 225"}},
        {"size_0", header(0x6d, 0), {"size 0", "1"}},
        {"size_above", header(0x6d, KERNEL_SIZE_MAX + 1), {"0x017a0001", "0x017a0000"}},
        {"unknown", header(0x6d, ~uint64_t{0}), {"all-ones", "0x017a0000"}},
        {"high_half", header(0x6d, uint64_t{1} << 32 | 16), {"0x0000000100000010", "high half", "0x017a0000"}},
        {"relocation", header(0x6d, 100, KERNEL_SIZE_MAX - 64), {"relocation", "0x017a0000"}},
    };
    for (const auto& row : rows) {
        BuiltImage image = build_image(std::string("refuse_") + row.name, row.payload);
        EXPECT_EQ(image.exit_status, 2) << row.name << ": " << image.error;  // bad input
        EXPECT_EQ(std::count(image.error.begin(), image.error.end(), '\n'), 1) << row.name << ": " << image.error;
        EXPECT_EQ(image.error.rfind("mkimage: ", 0), 0u) << row.name << ": " << image.error;
        for (const auto& word : row.says)
            EXPECT_NE(image.error.find(word), std::string::npos) << row.name << ": " << image.error;
        // Nothing written, not even scratch: the relocation row is refused after a probe link.
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(image.dir))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"payload.lzma"}) << row.name;
    }
}

// A link that fails (here by the script's own ASSERT) is no input error: exit 1 after the
// linker's message. mkimage removes its scratch and a directory it created, and leaves the
// outputs of an earlier link as they were.
TEST(ImageBuild, FailedLinkLeavesNothingBehind) {
    BuiltImage scratch = build_image("failed_link", header(0x6d, 4096));  // a directory that is removed after
    ASSERT_TRUE(scratch.ok()) << scratch.error;
    const std::string dir = scratch.dir;
    {
        std::vector<uint8_t> script = read_file(ZARVOTH_LOADER_LDS);
        std::ofstream out(dir + "/failing.ld", std::ios::binary);
        out.write(reinterpret_cast<const char*>(script.data()), static_cast<std::streamsize>(script.size()));
        out << "ASSERT(0, \"error: this link must fail\")\n";
    }
    const std::vector<std::string> outputs = {"loader.bin", "loader.elf", "loader-linked.elf", "loader.map"};
    std::filesystem::create_directory(dir + "/earlier");
    for (const auto& name : outputs) std::ofstream(dir + "/earlier/" + name) << "earlier " << name;

    const std::string out_dirs[] = {dir + "/new", dir + "/earlier"};
    for (const std::string& out_dir : out_dirs) {
        SCOPED_TRACE(out_dir);
        ProgramRun run = run_program({ZARVOTH_MKIMAGE, "--lib", ZARVOTH_LOADER_LIB, "--script", dir + "/failing.ld",
                                      "--payload", dir + "/payload.lzma", "--out-dir", out_dir});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("this link must fail"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("mkimage: mips-linux-gnu-ld failed\n"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/new"));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/earlier"))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"loader-linked.elf", "loader.bin", "loader.elf", "loader.map"}));
    for (const auto& name : outputs) {
        const std::vector<uint8_t> bytes = read_file(dir + "/earlier/" + name);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "earlier " + name);
    }
}

TEST(ImageBuild, AcceptsTheLargestKernelAndTestsMayLinkAnything) {
    EXPECT_TRUE(build_image("largest", header(0x6d, KERNEL_SIZE_MAX)).ok());
    EXPECT_TRUE(build_image("smallest", header(0x6d, 1)).ok());
    BuiltImage unchecked = build_image("unchecked", header(255, 0), true);
    EXPECT_TRUE(unchecked.ok()) << unchecked.error;
}

TEST(ImageBuild, SameInputsGiveSameBytes) {
    std::vector<uint8_t> payload = header(0x6d, 4096, 999);
    BuiltImage a = build_image("same_a", payload);
    BuiltImage b = build_image("same_b", payload);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(read_file(a.bin()), read_file(b.bin()));
    EXPECT_EQ(read_file(a.elf()), read_file(b.elf()));
    EXPECT_EQ(read_file(a.linked()), read_file(b.linked()));
}

// The flat image is the linked program from the link address to _payload_end, the payload
// last, at the first word after the strings; the printed map agrees with the symbols.
TEST(ImageBuild, LayoutAndPrintedMemoryMap) {
    std::vector<uint8_t> payload = header(0x6d, 4096, 1001);  // lc 1, lp 2
    BuiltImage image = build_image("layout", payload);
    ASSERT_TRUE(image.ok()) << image.error;
    rig::Symbols sym = rig::load_symbols(image.linked());
    std::vector<uint8_t> bin = read_file(image.bin());
    const uint32_t start = sym.at("_payload_start"), end = sym.at("_payload_end");
    EXPECT_EQ(sym.at("startup"), LINK_ADDRESS);
    EXPECT_EQ(start % 4, 0u);
    EXPECT_GE(start, sym.at("_code_end"));
    EXPECT_LT(start - sym.at("_code_end") - 0, 0x200u) << "strings lie between the code and the payload";
    EXPECT_EQ(end, LINK_ADDRESS + bin.size());
    EXPECT_EQ(std::vector<uint8_t>(bin.begin() + (start - LINK_ADDRESS), bin.end()), payload);
    const uint32_t bss = sym.at("_bss_start");
    EXPECT_EQ(bss % 32, 0u);
    EXPECT_TRUE(bss >= end && bss - end < 32);
    EXPECT_EQ(sym.at("_bss_end"), bss + BOOT_RECORD_SIZE);
    EXPECT_EQ(sym.at("_stack_top"), bss + BOOT_RECORD_SIZE + BOOT_STACK_SIZE);

    using show::hex;
    const uint32_t workspace_end = sym.at("_stack_top") + 4 * workspace_counters(1, 2) - 1;
    for (const std::string& shown : {std::to_string(bin.size()) + " bytes", "_payload_start " + hex(start),
                                     "_bss_start     " + hex(bss), "_stack_top     " + hex(sym.at("_stack_top")),
                                     hex(workspace_end)})
        EXPECT_NE(image.output.find(shown), std::string::npos) << shown << " not in:\n" << image.output;
}

}  // namespace
