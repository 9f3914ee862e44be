// The image linker: which payloads it refuses (one line naming the value and the limit),
// that equal inputs give equal bytes, and the memory map it prints.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image_build.h"
#include "memory_map.h"
#include "rig.h"

namespace {

std::vector<uint8_t> header(uint8_t properties, uint64_t size, size_t body = 64) {
    std::vector<uint8_t> p = {properties, 0, 0, 0x80, 0};
    for (int i = 0; i < 8; ++i) p.push_back(static_cast<uint8_t>(size >> (8 * i)));
    p.resize(p.size() + body, 0x5a);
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
        EXPECT_NE(image.exit_status, 0) << row.name;
        EXPECT_EQ(std::count(image.error.begin(), image.error.end(), '\n'), 1) << row.name << ": " << image.error;
        for (const auto& word : row.says)
            EXPECT_NE(image.error.find(word), std::string::npos) << row.name << ": " << image.error;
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

    auto hex = [](uint32_t v) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08x", v);
        return std::string(text);
    };
    const uint32_t workspace_end = sym.at("_stack_top") + 4 * workspace_counters(1, 2) - 1;
    for (const std::string& shown : {std::to_string(bin.size()) + " bytes", "_payload_start " + hex(start),
                                     "_bss_start     " + hex(bss), "_stack_top     " + hex(sym.at("_stack_top")),
                                     hex(workspace_end)})
        EXPECT_NE(image.output.find(shown), std::string::npos) << shown << " not in:\n" << image.output;
}

}  // namespace
