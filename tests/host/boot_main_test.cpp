// The main boot sequence on the host, over the fakes, one row of a table per boot: the bytes
// on the line, the kernel area, the kernel write-back's lines and the hand-over.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board_fake.h"
#include "boot_main.h"
#include "boot_record.h"
#include "console_lines.h"
#include "lzma_alone.h"
#include "memory_map.h"
#include "show.h"
#include "uart_fake.h"

namespace {

using Bytes = std::vector<uint8_t>;
using show::escaped;

constexpr uint8_t kUnwritten = 0xa5;
constexpr size_t kAreaBytes = 1 << 16;  // the kernel area: room for every row's kernel
constexpr size_t kGuardBytes = 64;      // behind it, never written

Bytes kernel_bytes(size_t n) {
    Bytes k(n);
    for (size_t i = 0; i < n; ++i) k[i] = static_cast<uint8_t>(i * 7 / 5);
    return k;
}

enum class Damage { kNone, kProperties225, kProperties255, kCutShort };
enum class Ending { kKernelEntered, kBadProperties, kDataError };

struct Row {
    const char* name;
    uint32_t content;                     // bytes of kernel encoded
    std::optional<uint64_t> size_field;   // the header's size, if not `content`
    bool end_marker;
    Damage damage;
    std::array<uint32_t, 4> args;
    Ending ending;
    size_t lines;                         // kernel lines written back
};

constexpr std::array<uint32_t, 4> kArgs = {1, 2, 3, 4};

const Row kRows[] = {
    // success, with the boot arguments of every kind
    {"zeros", 5000, {}, false, Damage::kNone, {0, 0, 0, 0}, Ending::kKernelEntered, 157},
    {"ones", 5000, {}, false, Damage::kNone, {~0u, ~0u, ~0u, ~0u}, Ending::kKernelEntered, 157},
    {"addresses", 5000, {}, false, Damage::kNone, {0x80060000, 0x81cce330, 0xb8020000, 4}, Ending::kKernelEntered,
     157},
    // the write-back covers the lines that hold the kernel's bytes: none for an empty kernel
    {"size_0", 0, {}, false, Damage::kNone, kArgs, Ending::kKernelEntered, 0},
    {"size_1", 1, {}, false, Damage::kNone, kArgs, Ending::kKernelEntered, 1},
    {"size_31", 31, {}, false, Damage::kNone, kArgs, Ending::kKernelEntered, 1},
    {"size_32", 32, {}, false, Damage::kNone, kArgs, Ending::kKernelEntered, 1},
    {"size_33", 33, {}, false, Damage::kNone, kArgs, Ending::kKernelEntered, 2},
    {"size_64", 64, {}, false, Damage::kNone, kArgs, Ending::kKernelEntered, 2},
    {"size_65", 65, {}, false, Damage::kNone, kArgs, Ending::kKernelEntered, 3},
    // an end marker before kernel_size bytes is a success; kernel_size still sets the write-back
    {"early_end_marker", 100, 4096, true, Damage::kNone, kArgs, Ending::kKernelEntered, 4096 / 32},
    // the two reports, each before any write-back
    {"properties_225", 100, {}, false, Damage::kProperties225, kArgs, Ending::kBadProperties, 0},
    {"properties_255", 100, {}, false, Damage::kProperties255, kArgs, Ending::kBadProperties, 0},
    {"cut_short", 5000, {}, false, Damage::kCutShort, kArgs, Ending::kDataError, 0},
    // a size above the kernel area's limit would decode over the loader itself: the data-error
    // report, with nothing written to the kernel area
    {"size_above_the_limit", 26, KERNEL_SIZE_MAX + 1ull, true, Damage::kNone, kArgs, Ending::kDataError, 0},
};

// The row's name for test listings, instead of its bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class BootMain : public testing::TestWithParam<Row> {};

TEST_P(BootMain, EndsAsExpected) {
    const Row& row = GetParam();
    const Bytes kernel = kernel_bytes(row.content);
    LzmaAloneOptions options;
    options.end_marker = row.end_marker;
    options.size_field = row.size_field;
    Bytes payload = lzma_alone_encode(kernel, options);
    if (row.damage == Damage::kProperties225) payload[0] = 225;
    if (row.damage == Damage::kProperties255) payload[0] = 255;
    if (row.damage == Damage::kCutShort) payload.resize(payload.size() / 2);  // a flash write cut short

    // Regions for any header: a kernel area with a guard behind it, and counters for lc + lp = 12.
    alignas(CACHE_LINE_SIZE) static uint8_t area[kAreaBytes + kGuardBytes];
    static std::vector<uint32_t> workspace(workspace_counters(8, 4));
    std::fill(std::begin(area), std::end(area), kUnwritten);
    board_fake_reset();
    uart_fake_reset();
    boot_record = BootRecord{};
    board_fake.payload_start = payload.data();
    board_fake.payload_end = payload.data() + payload.size();
    board_fake.kernel_area = area;
    board_fake.workspace = workspace.data();

    std::optional<KernelEntered> entered;
    try {
        boot_main(row.args[0], row.args[1], row.args[2], row.args[3]);
    } catch (const KernelEntered& e) {
        entered = e;
    } catch (const Halted&) {
    }

    const uint32_t kernel_address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(area));
    const std::string after_banner = row.ending == Ending::kKernelEntered
                                         ? console_lines::after_banner_success(kernel_address)
                                     : row.ending == Ending::kBadProperties ? console_lines::kAfterBannerBadProperties
                                                                            : console_lines::kAfterBannerDataError;
    EXPECT_EQ(escaped(uart_fake.line()), escaped(console_lines::kBanner + after_banner));
    EXPECT_EQ(board_fake.halts, row.ending == Ending::kKernelEntered ? 0u : 1u);

    // The lines that hold the kernel's bytes, ascending from the kernel address.
    ASSERT_EQ(board_fake.writeback_lines.size(), row.lines);
    for (size_t i = 0; i < row.lines; ++i)
        EXPECT_EQ(board_fake.writeback_lines[i], reinterpret_cast<uintptr_t>(area) + CACHE_LINE_SIZE * i);

    // Nothing behind the kernel area; on success the decoded kernel in it, and nothing at all
    // for a refused size.
    EXPECT_TRUE(std::all_of(area + kAreaBytes, area + kAreaBytes + kGuardBytes, [](uint8_t b) { return b == kUnwritten; }));
    if (row.ending == Ending::kKernelEntered) {
        EXPECT_TRUE(show::bytes_equal(kernel, Bytes(area, area + kernel.size())));
        EXPECT_EQ(boot_record.kernel_address, area);
    }
    if (row.size_field && *row.size_field > KERNEL_SIZE_MAX) {
        EXPECT_TRUE(std::all_of(std::begin(area), std::end(area), [](uint8_t b) { return b == kUnwritten; }));
    }

    // The hand-over: the kernel's first byte, the four words unchanged and in order.
    ASSERT_EQ(entered.has_value(), row.ending == Ending::kKernelEntered);
    if (!entered) return;
    EXPECT_EQ(entered->entry, area);
    EXPECT_EQ((std::array<uint32_t, 4>{entered->a0, entered->a1, entered->a2, entered->a3}), row.args);
}

INSTANTIATE_TEST_SUITE_P(Table, BootMain, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
