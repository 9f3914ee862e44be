// The main boot sequence on the host: the order of its steps and messages, the kernel
// write-back and the hand-over, over the board and UART fakes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board_fake.h"
#include "boot_main.h"
#include "boot_record.h"
#include "lzma_alone.h"
#include "memory_map.h"
#include "uart_fake.h"


namespace {

const std::string kBanner =
    "\n\r\n\rZarvoth kernel loader for AR7XXX/AR9XXX\n\r"
    "Copyright (C) 2026 the Zarvoth developers\n\r";
const std::string kHalted = "\n\rSystem halted!\n\r";

std::vector<uint8_t> kernel_bytes(size_t n) {
    std::vector<uint8_t> k(n);
    for (size_t i = 0; i < n; ++i) k[i] = static_cast<uint8_t>(i * 7 / 5);
    return k;
}

struct Outcome {
    bool entered = false;
    KernelEntered entry{};
    std::string line;
    std::vector<uintptr_t> lines;
};

// One boot over `payload`, with a kernel area and a workspace big enough for any header.
struct Boot {
    std::vector<uint8_t> payload;
    alignas(CACHE_LINE_SIZE) uint8_t kernel[1 << 16];
    std::vector<uint32_t> workspace = std::vector<uint32_t>(workspace_counters(8, 4));

    Outcome run(uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
        board_fake_reset();
        uart_fake_reset();
        boot_record = BootRecord{};
        board_fake.payload_start = payload.data();
        board_fake.payload_end = payload.data() + payload.size();
        board_fake.kernel_area = kernel;
        board_fake.workspace = workspace.data();
        Outcome out;
        try {
            boot_main(a0, a1, a2, a3);
        } catch (const KernelEntered& e) {
            out.entered = true;
            out.entry = e;
        } catch (const Halted&) {
        }
        out.line = uart_fake.line();
        out.lines = board_fake.writeback_lines;
        return out;
    }

    std::string start_message() const {
        char text[64];
        std::snprintf(text, sizeof text, "Starting kernel at %08x...\n\r\n\r",
                      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(kernel)));
        return text;
    }
};

TEST(BootMain, SuccessPrintsEveryStageAndEntersTheKernelWithTheArguments) {
    static Boot boot;
    std::vector<uint8_t> kernel = kernel_bytes(5000);
    boot.payload = lzma_alone_encode(kernel, {});
    const uint32_t words[][4] = {{0, 0, 0, 0}, {~0u, ~0u, ~0u, ~0u}, {0x80060000, 0x81cce330, 0xb8020000, 4}};
    for (const auto& w : words) {
        Outcome out = boot.run(w[0], w[1], w[2], w[3]);
        ASSERT_TRUE(out.entered);
        EXPECT_EQ(out.line, kBanner + "Decompressing kernel... done!\n\r" + boot.start_message());
        EXPECT_EQ(out.entry.entry, boot.kernel);
        EXPECT_EQ(out.entry.a0, w[0]);
        EXPECT_EQ(out.entry.a1, w[1]);
        EXPECT_EQ(out.entry.a2, w[2]);
        EXPECT_EQ(out.entry.a3, w[3]);
        EXPECT_EQ(std::vector<uint8_t>(boot.kernel, boot.kernel + kernel.size()), kernel);
        EXPECT_EQ(boot_record.kernel_address, boot.kernel);
    }
}

// The write-back covers the lines that hold the kernel's bytes: none for an empty kernel.
TEST(BootMain, WriteBackCoversTheKernelsLines) {
    static Boot boot;
    const struct {
        uint32_t size;
        size_t count;
    } rows[] = {{0, 0}, {1, 1}, {31, 1}, {32, 1}, {33, 2}, {64, 2}, {65, 3}, {5000, 157}};
    for (const auto& row : rows) {
        boot.payload = lzma_alone_encode(kernel_bytes(row.size), {});
        Outcome out = boot.run();
        ASSERT_TRUE(out.entered) << row.size;
        ASSERT_EQ(out.lines.size(), row.count) << "kernel_size " << row.size;
        const auto base = reinterpret_cast<uintptr_t>(boot.kernel);
        for (size_t i = 0; i < out.lines.size(); ++i) EXPECT_EQ(out.lines[i], base + 32 * i);
    }
}

// An end marker before kernel_size bytes is a success, and kernel_size still sets the write-back.
TEST(BootMain, EarlyEndMarkerStillWritesBackKernelSize) {
    static Boot boot;
    LzmaAloneOptions options;
    options.end_marker = true;
    options.size_field = 4096;
    boot.payload = lzma_alone_encode(kernel_bytes(100), options);
    Outcome out = boot.run();
    ASSERT_TRUE(out.entered);
    EXPECT_EQ(out.lines.size(), 4096u / 32);
}

TEST(BootMain, BadPropertiesReportAndHaltBeforeDecoding) {
    static Boot boot;
    for (uint8_t props : {uint8_t{225}, uint8_t{255}}) {
        boot.payload = lzma_alone_encode(kernel_bytes(100), {});
        boot.payload[0] = props;
        Outcome out = boot.run();
        EXPECT_FALSE(out.entered);
        EXPECT_EQ(out.line, kBanner + "Incorrect LZMA stream properties!\n\r" + kHalted) << int(props);
        EXPECT_TRUE(out.lines.empty());
    }
}

TEST(BootMain, DataErrorReportAndHaltWithoutWriteBack) {
    static Boot boot;
    boot.payload = lzma_alone_encode(kernel_bytes(5000), {});
    boot.payload.resize(boot.payload.size() / 2);  // a flash write cut short
    Outcome out = boot.run();
    EXPECT_FALSE(out.entered);
    EXPECT_EQ(out.line, kBanner + "Decompressing kernel... failed, data error!\n\r" + kHalted);
    EXPECT_TRUE(out.lines.empty());
}

}  // namespace
