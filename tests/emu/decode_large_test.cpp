// A whole boot of an image that carries the 16 MB benchmark payload (real MIPS code, lc 1,
// lp 2, pb 2, no end marker): the loader must decode every byte of it into the kernel area
// exactly as xz decodes the same stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "image_build.h"
#include "memory_map.h"
#include "rig.h"
#include "run_program.h"

namespace {

constexpr uint32_t kRamBytes = 64u << 20;  // kernel area, image and workspace, with room to spare
constexpr size_t kHeaderSize = 13;

// What `xz -d --format=lzma` writes for the stream in `path`.
std::vector<uint8_t> xz_decode(const std::string& path) {
    const ProgramRun xz = run_program({XZ_PROGRAM, "-d", "--format=lzma", "--stdout", path});
    if (xz.status != 0) throw std::runtime_error("xz failed on " + path + ": " + xz.err);
    return {xz.out.begin(), xz.out.end()};
}

std::string escaped(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
    std::string text;
    for (size_t i = from; i < bytes.size() && i < from + count; i++) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", bytes[i]);
        text += hex;
    }
    return text;
}

// Empty when equal; else the lengths and both sides' bytes from the first difference.
std::string first_difference(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual) {
    if (expected == actual) return "";
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) at++;
    size_t from = at >= 8 ? at - 8 : 0;
    char where[96];
    std::snprintf(where, sizeof where, "expected %zu bytes, actual %zu; first difference at offset %zu (0x%08zx)\n",
                  expected.size(), actual.size(), at, KERNEL_ADDRESS + at);
    return std::string(where) + "  expected from offset " + std::to_string(from) + ": \"" +
           escaped(expected, from, 32) + "\"\n  actual   from offset " + std::to_string(from) + ": \"" +
           escaped(actual, from, 32) + "\"";
}

TEST(DecodeLarge, ImageDecodesTheBenchmarkPayloadAsXzDoes) {
    const std::vector<uint8_t> payload = read_file(BENCH_PAYLOAD);
    ASSERT_GT(payload.size(), kHeaderSize);
    ASSERT_EQ(payload[0], 1 + 9 * 2 + 45 * 2) << "the benchmark payload is made with lc 1, lp 2, pb 2";
    uint32_t kernel_size = 0;
    for (int i = 3; i >= 0; i--) kernel_size = kernel_size << 8 | payload[5 + i];

    const std::vector<uint8_t> expected = xz_decode(BENCH_PAYLOAD);
    ASSERT_EQ(expected.size(), kernel_size) << "xz and the header disagree on the kernel's size";

    BuiltImage image = build_image("decode-large", payload);
    ASSERT_TRUE(image.ok()) << image.error;

    rig::Rig board(kRamBytes);
    rig::BootOptions options;
    options.budget = 4'000'000'000;  // about 45 instructions per output byte are needed
    const rig::Outcome outcome = board.boot(rig::load_image_file(image.bin()), options);
    ASSERT_EQ(outcome.end, rig::End::kKernelEntered) << outcome.describe() << "\nconsole: " << board.console();
    EXPECT_NE(board.console().find("Decompressing kernel... done!\n\r"), std::string::npos) << board.console();

    const std::vector<uint8_t> actual = board.read(KERNEL_ADDRESS, kernel_size);
    const std::string difference = first_difference(expected, actual);
    EXPECT_TRUE(difference.empty()) << difference;
    std::printf("decoded %u bytes in %llu emulated instructions\n", kernel_size,
                static_cast<unsigned long long>(outcome.instructions));
}

}  // namespace
