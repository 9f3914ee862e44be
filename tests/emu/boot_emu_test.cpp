// Whole boots of the real image in the emulator, one row of a table each: the bytes on the
// serial line, the kernel area, what the kernel receives, the kernel write-back and its place
// between the messages, the order of the boot record's stores, the halts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console_lines.h"
#include "image_build.h"
#include "lzma_alone.h"
#include "memory_map.h"
#include "rig.h"
#include "show.h"

namespace {

const std::string kSuccess = console_lines::kBanner + console_lines::after_banner_success(KERNEL_ADDRESS);
const std::string kBadProperties = console_lines::kBanner + console_lines::kAfterBannerBadProperties;
const std::string kDataError = console_lines::kBanner + console_lines::kAfterBannerDataError;

enum class Damage { kNone, kProperties225, kProperties255, kCutShort };

struct Row {
    const char* name;
    uint32_t kernel_size;           // bytes of kernel content
    std::optional<uint32_t> size_field;  // the header's size, if not kernel_size
    bool end_marker;
    Damage damage;
    uint32_t entry;                 // where the boot monitor enters the image
    uint32_t thre_hold;
    std::array<uint32_t, 4> args;
    std::string line;               // the serial console's bytes
};

const Row kRows[] = {
    // success, with the boot arguments of every kind
    {"zeros", 70000, {}, false, Damage::kNone, LOAD_ADDRESS, 0, {0, 0, 0, 0}, kSuccess},
    {"ones", 70000, {}, false, Damage::kNone, LOAD_ADDRESS, 0, {~0u, ~0u, ~0u, ~0u}, kSuccess},
    {"addresses", 70000, {}, false, Damage::kNone, LOAD_ADDRESS, 0, {0x80060000, 0x81800000, 0xb8020000, 0x9fc00000},
     kSuccess},
    {"link_address_entry", 70000, {}, false, Damage::kNone, LINK_ADDRESS, 0, {1, 2, 3, 4}, kSuccess},
    {"uncached_entry", 70000, {}, false, Damage::kNone, 0xa0060000, 0, {1, 2, 3, 4}, kSuccess},
    {"slow_uart", 70000, {}, false, Damage::kNone, LOAD_ADDRESS, 5, {5, 6, 7, 8}, kSuccess},
    // the write-back's lines for kernels of every length class
    {"size_1", 1, {}, false, Damage::kNone, LOAD_ADDRESS, 0, {}, kSuccess},
    {"size_32", 32, {}, false, Damage::kNone, LOAD_ADDRESS, 0, {}, kSuccess},
    {"size_33", 33, {}, false, Damage::kNone, LOAD_ADDRESS, 0, {}, kSuccess},
    {"large", 1 << 20, {}, false, Damage::kNone, LOAD_ADDRESS, 0, {}, kSuccess},
    {"size_0", 400, 0u, false, Damage::kNone, LOAD_ADDRESS, 0, {}, kSuccess},
    // an end marker before kernel_size: success, and kernel_size bytes still written back
    {"early_end_marker", 3000, 8000u, true, Damage::kNone, LOAD_ADDRESS, 0, {}, kSuccess},
    // the two reports
    {"properties_225", 3000, {}, false, Damage::kProperties225, LOAD_ADDRESS, 0, {}, kBadProperties},
    {"properties_255", 3000, {}, false, Damage::kProperties255, LOAD_ADDRESS, 0, {}, kBadProperties},
    {"cut_short", 70000, {}, false, Damage::kCutShort, LOAD_ADDRESS, 3, {}, kDataError},
};

// The row's name for test listings, instead of its bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class Boot : public testing::TestWithParam<Row> {};

TEST_P(Boot, EndsAsExpected) {
    const Row& row = GetParam();
    std::vector<uint8_t> kernel = test_kernel_with_code(row.kernel_size);
    LzmaAloneOptions options;
    options.end_marker = row.end_marker;
    options.size_field = row.size_field;
    std::vector<uint8_t> payload = lzma_alone_encode(kernel, options);
    if (row.damage == Damage::kProperties225) payload[0] = 225;
    if (row.damage == Damage::kProperties255) payload[0] = 255;
    if (row.damage == Damage::kCutShort) payload.resize(payload.size() * 2 / 3);
    BuiltImage image = build_image(row.name, payload, row.damage != Damage::kNone || row.size_field == 0u);
    ASSERT_TRUE(image.ok()) << image.error;

    rig::Symbols symbols = rig::load_symbols(image.linked());
    rig::Rig board;
    board.set_thre_hold(row.thre_hold);
    rig::BootOptions boot;
    boot.entry = row.entry;
    boot.args = row.args;
    boot.code_size = symbols.at("_code_end") - LINK_ADDRESS;
    boot.kernel_budget = 1000;  // let the test kernel store its report
    const uint32_t record = symbols.at("_bss_start");
    boot.watch_writes = {{record, record + BOOT_RECORD_SIZE}};
    rig::Outcome out = board.boot(rig::load_image_file(image.elf()), boot);

    EXPECT_EQ(show::escaped(board.console()), show::escaped(row.line));
    for (const auto& v : board.uart_violations()) ADD_FAILURE() << v.describe();

    // The boot record's words in the order of their stores: startup's eight zeros, then
    // kernel_address, the reader's set-up (cursor, then what is left) and its 13 bytes (what is
    // left, then the cursor, each time) with kernel_size stored between bytes 8 and 9; for a
    // valid properties byte pb, lp and lc, in that order, then the decoder's workspace_base.
    enum Word { kLeft, kCursor, kLc, kLp, kPb, kWorkspace, kSize, kAddress };
    std::vector<int> expected_words = {0, 1, 2, 3, 4, 5, 6, 7, kAddress, kCursor, kLeft};
    for (int byte = 0; byte < 13; ++byte) {
        expected_words.insert(expected_words.end(), {kLeft, kCursor});
        if (byte == 8) expected_words.push_back(kSize);
    }
    if (row.line != kBadProperties) expected_words.insert(expected_words.end(), {kPb, kLp, kLc, kWorkspace});
    std::vector<int> words;
    for (const rig::MemWrite& w : board.writes()) {
        EXPECT_EQ(w.size, 4u);
        words.push_back(static_cast<int>((w.address - record) / 4));
    }
    EXPECT_EQ(testing::PrintToString(words), testing::PrintToString(expected_words));

    // Kernel lines written back: the loader's own lines lie at and above the link address.
    std::vector<uint32_t> lines;
    for (const auto& op : board.cache_ops())
        if (op.address < LINK_ADDRESS && op.op == 0x15) lines.push_back(op.address);

    if (row.line != kSuccess) {
        EXPECT_EQ(out.end, rig::End::kHalted) << out.describe();
        EXPECT_TRUE(lines.empty());
        return;
    }
    ASSERT_TRUE(out.kernel_entry) << out.describe();
    const uint32_t kernel_size = row.size_field.value_or(row.kernel_size);
    const uint32_t stack = symbols.at("_stack_top") - STACK_TOP_GAP;
    const rig::Registers& at_entry = *out.kernel_entry;
    EXPECT_EQ(at_entry.pc, KERNEL_ADDRESS);
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(at_entry.gpr[rig::reg::a0 + i], row.args[i]) << "a" << i;
    EXPECT_EQ(at_entry.gpr[rig::reg::sp], stack);
    EXPECT_EQ(at_entry.status & 0x1f, 0u) << "kernel mode, interrupts off";
    EXPECT_NE(at_entry.status & 0x10000000, 0u) << "CU0";

    // Each kernel line: write-back of D, then invalidation of I, ascending, none for size 0.
    const uint32_t count = kernel_size == 0 ? 0 : (kernel_size - 1) / CACHE_LINE_SIZE + 1;
    ASSERT_EQ(lines.size(), count);
    for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(lines[i], KERNEL_ADDRESS + i * CACHE_LINE_SIZE);
    std::vector<rig::CacheOp> kernel_ops;
    for (const auto& op : board.cache_ops())
        if (op.address < LINK_ADDRESS) kernel_ops.push_back(op);
    ASSERT_EQ(kernel_ops.size(), 2 * count);
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(kernel_ops[2 * i].op, 0x15u);
        EXPECT_EQ(kernel_ops[2 * i + 1].op, 0x10u);
        EXPECT_EQ(kernel_ops[2 * i + 1].address, kernel_ops[2 * i].address);
    }
    // "done!", then every kernel line, then the start message: the write-back lies between
    // the two on the records' one timeline.
    const size_t done = board.console().find("done!");
    const size_t start = board.console().find("Starting kernel at");
    ASSERT_NE(done, std::string::npos);
    ASSERT_NE(start, std::string::npos);
    for (const auto& op : kernel_ops) {
        EXPECT_GT(op.order, board.console_order()[done + 5]) << "a kernel line written back before \"done!\"";
        EXPECT_LT(op.order, board.console_order()[start]) << "a kernel line written back after the start message began";
    }
    // Only startup's seven control-register writes: the main sequence writes none.
    EXPECT_EQ(board.mtc0s().size(), 7u);
    // After the relocation's sync, no other sync: the write-back has no barrier behind it.
    EXPECT_EQ(board.syncs().size(), row.entry == LINK_ADDRESS ? 0u : 1u);

    // The kernel area holds the decoded kernel; the test kernel saw what the loader left.
    if (kernel_size == 0) return;
    uint32_t written = std::min<uint32_t>(kernel_size, row.kernel_size);
    EXPECT_TRUE(board.read(KERNEL_ADDRESS + 0x200, written - std::min<uint32_t>(written, 0x200)) ==
                std::vector<uint8_t>(kernel.begin() + std::min<uint32_t>(written, 0x200), kernel.begin() + written))
        << "kernel area differs from the decoded payload";
    if (row.kernel_size < 0x200) return;  // too short to hold the test kernel
    std::optional<rig::KernelReport> report = rig::read_kernel_report(board);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->args, row.args);
    EXPECT_EQ(report->sp, stack);
    EXPECT_EQ(report->status & 0x1f, 0u);
    EXPECT_NE(report->status & 0x10000000, 0u);
    EXPECT_EQ(report->config & 7, 3u) << "KSEG0 cacheable write-back";
}

INSTANTIATE_TEST_SUITE_P(Table, Boot, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
