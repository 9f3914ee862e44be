// A whole boot of an image that carries the 16 MB benchmark payload (real MIPS code, lc 1,
// lp 2, pb 2, no end marker): the loader must decode every byte of it into the kernel area
// exactly as xz decodes the same stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "console_lines.h"
#include "image_build.h"
#include "memory_map.h"
#include "payload_format.h"
#include "rig.h"
#include "run_program.h"
#include "show.h"

namespace {

constexpr uint32_t kRamBytes = 64u << 20;  // kernel area, image and workspace, with room to spare

// What `xz -d --format=lzma` writes for the stream in `path`.
std::vector<uint8_t> xz_decode(const std::string& path) {
    const ProgramRun xz = run_program({XZ_PROGRAM, "-d", "--format=lzma", "--stdout", path});
    if (xz.status != 0) throw std::runtime_error("xz failed on " + path + ": " + xz.err);
    return {xz.out.begin(), xz.out.end()};
}

TEST(DecodeLarge, ImageDecodesTheBenchmarkPayloadAsXzDoes) {
    const std::vector<uint8_t> payload = read_file(BENCH_PAYLOAD);
    ASSERT_GT(payload.size(), payload_format::kHeaderSize);
    ASSERT_EQ(payload[0], payload_format::properties_byte(1, 2, 2)) << "the benchmark payload has lc 1, lp 2, pb 2";
    const uint32_t kernel_size = static_cast<uint32_t>(payload_format::size_field(payload.data()));

    const std::vector<uint8_t> expected = xz_decode(BENCH_PAYLOAD);
    ASSERT_EQ(expected.size(), kernel_size) << "xz and the header disagree on the kernel's size";

    BuiltImage image = build_image("decode-large", payload);
    ASSERT_TRUE(image.ok()) << image.error;

    rig::Rig board(kRamBytes);
    rig::BootOptions options;
    options.budget = 4'000'000'000;  // about 45 instructions per output byte are needed
    const rig::Outcome outcome = board.boot(rig::load_image_file(image.bin()), options);
    ASSERT_EQ(outcome.end, rig::End::kKernelEntered) << outcome.describe() << "\nconsole: " << board.console();
    EXPECT_NE(board.console().find(console_lines::kDecompressing + console_lines::kDone), std::string::npos) << board.console();

    const std::vector<uint8_t> actual = board.read(KERNEL_ADDRESS, kernel_size);
    EXPECT_TRUE(show::bytes_equal(expected, actual)) << "the kernel area from " << show::hex(KERNEL_ADDRESS);
    std::printf("decoded %u bytes in %llu emulated instructions\n", kernel_size,
                static_cast<unsigned long long>(outcome.instructions));
}

}  // namespace
