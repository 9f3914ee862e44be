// The console as cross-compiled into the image, run in the emulator: lp_Print, console_printf
// and format_number are called by their symbols in the linked program on the same rows as
// the host tests, and the bytes that reach the emulated UART are compared.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "console_rows.h"
#include "elf.h"
#include "memory_map.h"
#include "rig.h"
#include "show.h"

using show::escaped;
using console_rows::NumberRow;
using console_rows::PrintRow;

namespace {

// Emulated RAM: the image at its link address, the call's data and stack well below it.
constexpr uint32_t kRamBytes = 32u << 20;
constexpr uint32_t kDataAt = 0x80100000;    // format string, argument strings, words
constexpr uint32_t kBufferAt = 0x80200000;  // format_number's buffer
constexpr uint32_t kStackTop = 0x80400000;  // sp at the call
constexpr uint32_t kStackUse = 4096;        // what the console may use below it, at most
constexpr uint32_t kGuardBytes = 300;       // checked behind a number field

struct Board {
    rig::Rig rig{kRamBytes};
    rig::Symbols symbols;
};

Board& board() {
    static Board* const b = [] {
        auto* made = new Board;
        made->rig.write(LINK_ADDRESS, rig::load_image_file(CONSOLE_IMAGE));
        made->symbols = rig::load_symbols(CONSOLE_LINKED);
        return made;
    }();
    return *b;
}

using show::hex;

// A call may store only into its own stack frames (below the stack pointer it got, and the
// 16 bytes above it that o32 gives a callee for its register arguments) and into `allowed`
// (begin, end). Names each stretch of RAM that changed elsewhere.
std::string stores_outside(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                           uint32_t allowed_begin, uint32_t allowed_end) {
    std::string out;
    for (uint32_t i = 0; i < before.size(); i++) {
        const uint32_t address = rig::kCachedBase + i;
        const bool stack = address >= kStackTop - kStackUse && address < kStackTop + 16;
        const bool allowed = address >= allowed_begin && address < allowed_end;
        if (before[i] != after[i] && !stack && !allowed) {
            uint32_t end = i;
            while (end < before.size() && before[end] != after[end]) end++;
            out += std::to_string(end - i) + " bytes at " + hex(address) + "\n";
            i = end;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// lp_Print and console_printf

// How a row's words reach the console: lp_Print(format, address of the words), or
// console_printf(format, words...) as o32 passes them: the first three in a1..a3, the rest on
// the stack from 16 bytes above sp.
enum class Entry { kLpPrint, kConsolePrintf };

void print_row(const PrintRow& row, Entry entry) {
    rig::Rig& rig = board().rig;

    // The format string, then each argument string, then the words.
    uint32_t at = kDataAt;
    const uint32_t format = rig.place_string(at, row.format);
    at += static_cast<uint32_t>(row.format.size()) + 1;
    std::vector<uint32_t> words;
    for (const console_rows::Word& word : row.words) {
        if (word.is_string) {
            words.push_back(rig.place_string(at, word.text));
            at += static_cast<uint32_t>(word.text.size()) + 1;
        } else {
            words.push_back(word.number);
        }
    }
    at = (at + 3) & ~3u;
    std::array<uint32_t, 4> args = {format, 0, 0, 0};
    if (entry == Entry::kLpPrint) {
        args[1] = rig.place_words(at, words);
    } else {
        for (size_t i = 0; i < words.size() && i < 3; i++) args[1 + i] = words[i];
        if (words.size() > 3) rig.place_words(kStackTop + 16, std::vector<uint32_t>(words.begin() + 3, words.end()));
    }

    rig.clear_console();
    rig.set_thre_hold(2);
    const std::vector<uint8_t> before = rig.read(rig::kCachedBase, kRamBytes);
    rig::CallOptions options;
    options.sp = kStackTop;
    const char* function = entry == Entry::kLpPrint ? "lp_Print" : "console_printf";
    const rig::CallResult result = rig.call(board().symbols.at(function), args, options);
    const std::vector<uint8_t> after = rig.read(rig::kCachedBase, kRamBytes);

    if (row.halts()) {
        EXPECT_EQ(result.outcome.end, rig::End::kHalted) << result.outcome.describe();
        EXPECT_EQ(hex(result.outcome.pc), hex(board().symbols.at("hw_halt")));
    } else {
        EXPECT_TRUE(result.returned()) << result.outcome.describe();
    }
    EXPECT_EQ(escaped(rig.console()), escaped(row.line));
    for (const rig::UartViolation& violation : rig.uart_violations()) {
        ADD_FAILURE() << violation.describe();
    }
    // Nothing lasts beyond the call: no store but into its own stack frames.
    EXPECT_EQ(stores_outside(before, after, 0, 0), "");
}

class LpPrintEmuTest : public ::testing::TestWithParam<PrintRow> {};

TEST_P(LpPrintEmuTest, PutsTheBytesOnTheUart) { print_row(GetParam(), Entry::kLpPrint); }

INSTANTIATE_TEST_SUITE_P(Rows, LpPrintEmuTest, ::testing::ValuesIn(console_rows::print_rows()),
                         [](const ::testing::TestParamInfo<PrintRow>& info) { return info.param.name; });

class ConsolePrintfEmuTest : public ::testing::TestWithParam<PrintRow> {};

TEST_P(ConsolePrintfEmuTest, PutsTheBytesOnTheUart) { print_row(GetParam(), Entry::kConsolePrintf); }

INSTANTIATE_TEST_SUITE_P(Rows, ConsolePrintfEmuTest, ::testing::ValuesIn(console_rows::print_rows()),
                         [](const ::testing::TestParamInfo<PrintRow>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// format_number: eight arguments, the last four in the caller's argument area above sp

class FormatNumberEmuTest : public ::testing::TestWithParam<NumberRow> {};

TEST_P(FormatNumberEmuTest, FillsExactlyTheField) {
    const NumberRow& row = GetParam();
    rig::Rig& rig = board().rig;
    rig.fill(kBufferAt, kGuardBytes, 0xa5);
    rig.place_words(kStackTop + 16, {static_cast<uint32_t>(row.width), row.left_justify, row.pad_char, row.upper_case});

    const std::vector<uint8_t> before = rig.read(rig::kCachedBase, kRamBytes);
    rig::CallOptions options;
    options.sp = kStackTop;
    const rig::CallResult result =
        rig.call(board().symbols.at("format_number"), {kBufferAt, row.value, row.base, row.negative}, options);
    const std::vector<uint8_t> after = rig.read(rig::kCachedBase, kRamBytes);

    ASSERT_TRUE(result.returned()) << result.outcome.describe();
    const size_t length = row.field.size();
    EXPECT_EQ(result.v0, length);
    const std::vector<uint8_t> buffer = rig.read(kBufferAt, kGuardBytes);
    EXPECT_EQ(escaped(std::string(buffer.begin(), buffer.begin() + length)), escaped(row.field));
    EXPECT_EQ(escaped(std::string(buffer.begin() + length, buffer.end())),
              escaped(std::string(kGuardBytes - length, '\xa5')));
    EXPECT_EQ(stores_outside(before, after, kBufferAt, kBufferAt + static_cast<uint32_t>(length)), "");
}

INSTANTIATE_TEST_SUITE_P(Rows, FormatNumberEmuTest, ::testing::ValuesIn(console_rows::number_rows()));

// format_number is a leaf in the image itself: no call of any kind and no store through sp,
// so it keeps no frame and touches nothing but the caller's buffer.
TEST(FormatNumberCode, IsALeafWithoutStackStores) {
    const elf::File linked = elf::read_file(CONSOLE_LINKED);
    const elf::Symbol* function = nullptr;
    for (const elf::Symbol& s : linked.symbols())
        if (s.name == "format_number") function = &s;
    ASSERT_NE(function, nullptr);
    ASSERT_GT(function->size, 0u);
    const std::vector<uint8_t> code = board().rig.read(function->value, function->size);
    for (uint32_t i = 0; i < function->size; i += 4) {
        const uint32_t w = uint32_t{code[i]} << 24 | code[i + 1] << 16 | code[i + 2] << 8 | code[i + 3];
        const uint32_t opcode = w >> 26, rs = (w >> 21) & 31, rt = (w >> 16) & 31;
        const bool call = opcode == 3                                     // jal
                          || (opcode == 0 && (w & 0x3f) == 9)             // jalr
                          || (opcode == 1 && (rt == 0x10 || rt == 0x11));  // bltzal, bgezal (bal)
        const bool store = opcode >= 0x28 && opcode <= 0x2e;             // sb sh swl sw swr
        const std::string at = hex(function->value + i) + ": " + hex(w);
        EXPECT_FALSE(call) << "a call at " << at;
        EXPECT_FALSE(store && rs == rig::reg::sp) << "a stack store at " << at;
    }
}

}  // namespace
