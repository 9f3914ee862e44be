// The console as the board builds it, over the UART fake: the register accesses of
// uart_put_char and console_write, and the bytes that whole messages put on the line.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "console.h"
#include "board_fake.h"
#include "console_rows.h"
#include "show.h"
#include "uart_fake.h"

using show::escaped;
using console_rows::PrintRow;

namespace {

std::string render(const std::vector<UartAccess>& log) {
    std::string out;
    char text[32];
    for (const UartAccess& access : log) {
        snprintf(text, sizeof text, "%s %08x\n", access.kind == UartAccess::kLsrRead ? "lsr" : "thr", access.value);
        out += text;
    }
    return out;
}

std::string render_words(const std::vector<uint32_t>& words) {
    std::string out;
    char text[16];
    for (uint32_t word : words) {
        snprintf(text, sizeof text, "%08x ", word);
        out += text;
    }
    return out + "(" + std::to_string(words.size()) + " words)";
}

// ---------------------------------------------------------------------------------------------
// uart_put_char: wait for THRE, store, wait for THRE; no other bit of LSR counts

struct PutCharCase {
    const char* name;
    uint32_t busy_at_start;  // THRE clear for this many reads before the call
    uint32_t thre_hold;      // and for this many after the store
    uint32_t lsr_ready;
    uint32_t lsr_busy;
    std::vector<UartAccess> log;
};

constexpr UartAccess lsr(uint32_t value) { return {UartAccess::kLsrRead, value}; }
constexpr UartAccess thr(uint32_t word) { return {UartAccess::kThrStore, word}; }

class UartPutCharTest : public ::testing::TestWithParam<PutCharCase> {};

TEST_P(UartPutCharTest, WaitsForThreAroundTheStore) {
    const PutCharCase& c = GetParam();
    uart_fake_reset(c.thre_hold);
    uart_fake.lsr_ready = c.lsr_ready;
    uart_fake.lsr_busy = c.lsr_busy;
    uart_fake.busy_reads_left = c.busy_at_start;

    uart_put_char(0xffffff80);

    EXPECT_EQ(render(uart_fake.log), render(c.log));
    EXPECT_EQ(uart_fake.stores_while_busy, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UartPutCharTest,
    ::testing::Values(
        PutCharCase{"ready", 0, 0, 0x60, 0x00, {lsr(0x60), thr(0xffffff80), lsr(0x60)}},
        PutCharCase{"held_after_store", 0, 3, 0x60, 0x00,
                    {lsr(0x60), thr(0xffffff80), lsr(0x00), lsr(0x00), lsr(0x00), lsr(0x60)}},
        PutCharCase{"busy_before_store", 2, 0, 0x60, 0x00,
                    {lsr(0x00), lsr(0x00), lsr(0x60), thr(0xffffff80), lsr(0x60)}},
        // THRE alone: the transmitter still busy (TEMT clear) does not hold a character back,
        // and every other bit set does not make THR free
        PutCharCase{"thre_alone_counts", 1, 1, 0x20, 0xdf,
                    {lsr(0xdf), lsr(0x20), thr(0xffffff80), lsr(0xdf), lsr(0x20)}}),
    [](const ::testing::TestParamInfo<PutCharCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// console_write: the words stored to THR for a piece

struct WriteCase {
    const char* name;
    std::string piece;  // its bytes; the count is below
    int32_t count;
    std::vector<uint32_t> words;
};

std::vector<uint32_t> words_of(const std::string& bytes) {
    std::vector<uint32_t> words;
    for (unsigned char byte : bytes) {
        words.push_back(byte);
    }
    return words;
}

class ConsoleWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ConsoleWriteTest, StoresTheWords) {
    const WriteCase& c = GetParam();
    uart_fake_reset();
    // A count of 0 or below must not read a byte: such cases pass no memory at all.
    const char* piece = c.piece.empty() ? nullptr : c.piece.data();

    console_write(0, piece, c.count);

    EXPECT_EQ(render_words(uart_fake.thr_words()), render_words(c.words));
    // With a ready UART every character costs a load of LSR, the store and a load of LSR.
    std::vector<UartAccess> script;
    for (uint32_t word : c.words) {
        script.insert(script.end(), {lsr(0x60), thr(word), lsr(0x60)});
    }
    EXPECT_EQ(render(uart_fake.log), render(script));
}

const std::string kNul(1, '\0');

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleWriteTest,
    ::testing::Values(
        // the end-of-output marker touches no register
        WriteCase{"marker", kNul, 1, {}},
        WriteCase{"line_feed", "\n", 1, {0x0a, 0x0d}},
        WriteCase{"carriage_return", "\r", 1, {0x0d}},
        WriteCase{"cr_lf", "\r\n", 2, {0x0d, 0x0a, 0x0d}},
        WriteCase{"two_line_feeds", "...\n\n", 5, {'.', '.', '.', 0x0a, 0x0d, 0x0a, 0x0d}},
        // NUL bytes in a longer piece are data, and a piece does not end at one
        WriteCase{"two_nuls", kNul + kNul, 2, {0, 0}},
        WriteCase{"nul_last", std::string("abc") + kNul, 4, {'a', 'b', 'c', 0}},
        WriteCase{"nul_inside", std::string("a") + kNul + "b", 3, {'a', 0, 'b'}},
        // only the count says how many bytes go
        WriteCase{"count_shorter_than_bytes", "abcdef", 2, {'a', 'b'}},
        WriteCase{"count_zero", "", 0, {}},
        WriteCase{"count_minus_one", "", -1, {}},
        WriteCase{"count_most_negative", "", INT32_MIN, {}},
        // high bytes go out as sign-extended words, THR keeps the low byte
        WriteCase{"high_bytes", "\x80\xff", 2, {0xffffff80, 0xffffffff}},
        WriteCase{"fatal_message", "fatal error in lp_Print!", 24, words_of("fatal error in lp_Print!")}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

// A whole message with THRE held clear after each character: the same bytes, and never a
// store while THRE is clear.
TEST(ConsoleWriteHeld, SameBytesNeverAStoreWhileBusy) {
    uart_fake_reset(4);
    const std::string piece = "ab\ncd\r\n";

    console_write(0, piece.data(), static_cast<int32_t>(piece.size()));

    EXPECT_EQ(escaped(uart_fake.line()), escaped("ab\n\rcd\r\n\r"));
    EXPECT_EQ(uart_fake.stores_while_busy, 0u);
    size_t lsr_reads = 0;
    for (const UartAccess& access : uart_fake.log) {
        lsr_reads += access.kind == UartAccess::kLsrRead;
    }
    EXPECT_EQ(lsr_reads, 9u * (1 + 4 + 1));
}

// ---------------------------------------------------------------------------------------------
// lp_Print through console_write to the line

class LpPrintLineTest : public ::testing::TestWithParam<PrintRow> {};

TEST_P(LpPrintLineTest, PutsTheBytesOnTheLine) {
    const PrintRow& row = GetParam();
    std::vector<std::string> strings;
    strings.reserve(row.words.size());
    std::vector<ArgWord> words;
    for (const console_rows::Word& word : row.words) {
        if (word.is_string) {
            strings.push_back(word.text);
            words.push_back(reinterpret_cast<ArgWord>(strings.back().c_str()));
        } else {
            words.push_back(word.number);
        }
    }
    uart_fake_reset();
    board_fake_reset();

    bool halted = false;
    try {
        lp_Print(row.format.c_str(), words.data());
    } catch (const Halted&) {
        halted = true;
    }

    EXPECT_EQ(halted, row.halts());
    EXPECT_EQ(board_fake.halts, row.halts() ? 1u : 0u);
    EXPECT_EQ(escaped(uart_fake.line()), escaped(row.line));
}

INSTANTIATE_TEST_SUITE_P(Rows, LpPrintLineTest, ::testing::ValuesIn(console_rows::print_rows()),
                         [](const ::testing::TestParamInfo<PrintRow>& info) { return info.param.name; });

// The boot sequence's way in, with a slow UART: console_printf, lp_Print, console_write and
// uart_put_char together.
TEST(ConsolePrintfLine, StartMessageOverASlowUart) {
    uart_fake_reset(2);

    console_printf("Starting kernel at %08x...\n\n", ArgWord{0x80060000});

    EXPECT_EQ(escaped(uart_fake.line()), escaped("Starting kernel at 80060000...\n\r\n\r"));
    EXPECT_EQ(uart_fake.stores_while_busy, 0u);
}

}  // namespace
