// The format engine and the number formatter on the host, with this file's own console_write:
// every piece lp_Print hands over is recorded with its address and count, so the rows can
// say which pieces a message makes and where each one's bytes lie.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "console.h"
#include "console_rows.h"
#include "show.h"
#include "hw.h"

using show::escaped;
using console_rows::From;
using console_rows::NumberRow;
using console_rows::PrintRow;

namespace {

struct Sent {
    uint32_t context;
    const char* address;
    int32_t count;
    std::string bytes;
};
std::vector<Sent> sent;

struct EngineHalted {};

}  // namespace

extern "C" void console_write(uint32_t context, const char* piece, int32_t count) {
    sent.push_back({context, piece, count, count > 0 ? std::string(piece, count) : std::string()});
}

void hw_halt() { throw EngineHalted{}; }

namespace {

// ---------------------------------------------------------------------------------------------
// format_number

class FormatNumberTest : public ::testing::TestWithParam<NumberRow> {};

int32_t format_into(char* buffer, const NumberRow& row) {
    return format_number(buffer, row.value, row.base, row.negative, row.width, row.left_justify, row.pad_char,
                         row.upper_case);
}

// Into a block of exactly the field's length: under AddressSanitizer any access at or past
// the field's end fails here.
TEST_P(FormatNumberTest, FillsExactlyTheField) {
    const NumberRow& row = GetParam();
    const size_t length = row.field.size();
    std::unique_ptr<char[]> block(new char[length]);
    std::memset(block.get(), 0x5a, length);

    const int32_t result = format_into(block.get(), row);

    ASSERT_EQ(result, static_cast<int32_t>(length));
    EXPECT_EQ(escaped(std::string(block.get(), length)), escaped(row.field));
}

// Into a larger buffer: the bytes behind the field keep what they held (no NUL, no pad).
TEST_P(FormatNumberTest, LeavesTheBytesBehindTheField) {
    const NumberRow& row = GetParam();
    const std::string before(300, '\xa5');
    std::string buffer = before;

    const int32_t result = format_into(&buffer[0], row);

    ASSERT_EQ(result, static_cast<int32_t>(row.field.size()));
    EXPECT_EQ(escaped(buffer.substr(0, result)), escaped(row.field));
    EXPECT_EQ(escaped(buffer.substr(result)), escaped(before.substr(result)));
}

INSTANTIATE_TEST_SUITE_P(Rows, FormatNumberTest, ::testing::ValuesIn(console_rows::number_rows()));

// ---------------------------------------------------------------------------------------------
// lp_Print: the pieces

// A message's memory as lp_Print sees it: the format string, the argument strings and the
// words, each in a block of exactly its size, so that reading past any of them is caught.
struct Message {
    std::vector<char> format;
    std::vector<std::vector<char>> strings;
    std::vector<ArgWord> words;

    explicit Message(const PrintRow& row) : format(row.format.begin(), row.format.end()) {
        format.push_back('\0');
        for (const console_rows::Word& word : row.words) {
            if (word.is_string) {
                strings.emplace_back(word.text.begin(), word.text.end());
                strings.back().push_back('\0');
                words.push_back(reinterpret_cast<ArgWord>(strings.back().data()));
            } else {
                words.push_back(word.number);
            }
        }
    }
};

bool inside(const char* address, const std::vector<char>& block) {
    return address >= block.data() && address < block.data() + block.size();
}

std::string render(const std::string& from, const std::string& bytes) { return from + " " + escaped(bytes); }

std::string expected_pieces(const PrintRow& row) {
    std::string out;
    for (const console_rows::Piece& piece : row.pieces) {
        const char* from = piece.from == From::kFormat ? "format" : piece.from == From::kBuffer ? "buffer" : "other";
        out += render(from, piece.bytes) + "\n";
    }
    return out;
}

// Names where each recorded piece lies. The format buffer is where the row's first field was
// sent from; every later field must come from the same place.
std::string actual_pieces(const PrintRow& row, const Message& message) {
    const char* buffer = nullptr;
    for (size_t i = 0; i < row.pieces.size() && i < sent.size(); i++) {
        if (row.pieces[i].from == From::kBuffer) {
            buffer = sent[i].address;
            break;
        }
    }
    std::string out;
    for (const Sent& piece : sent) {
        std::string from = "other";
        if (inside(piece.address, message.format)) {
            from = "format";
        } else {
            for (const std::vector<char>& text : message.strings) {
                if (inside(piece.address, text)) {
                    from = "argument string";
                }
            }
            if (from == "other" && buffer != nullptr && piece.address == buffer) {
                from = "buffer";
            }
        }
        out += render(from, piece.bytes);
        if (piece.count != static_cast<int32_t>(piece.bytes.size())) {
            out += " count " + std::to_string(piece.count);
        }
        out += "\n";
    }
    return out;
}

// Runs lp_Print on the message; true if it took the fatal stop.
bool print(const Message& message) {
    sent.clear();
    try {
        lp_Print(message.format.data(), message.words.data());
    } catch (const EngineHalted&) {
        return true;
    }
    return false;
}

class LpPrintPiecesTest : public ::testing::TestWithParam<PrintRow> {};

TEST_P(LpPrintPiecesTest, SendsThePiecesInOrder) {
    const PrintRow& row = GetParam();
    const Message message(row);

    const bool halted = print(message);

    EXPECT_EQ(halted, row.halts());
    EXPECT_EQ(actual_pieces(row, message), expected_pieces(row));
    for (const Sent& piece : sent) {
        EXPECT_EQ(piece.context, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, LpPrintPiecesTest, ::testing::ValuesIn(console_rows::print_rows()),
                         [](const ::testing::TestParamInfo<PrintRow>& info) { return info.param.name; });

// A character field with a negative width sends the character alone (our choice) and stores
// nothing outside the format buffer: AddressSanitizer guards the bytes around lp_Print's
// buffer, so a store below or past it fails here.
TEST(LpPrintCharacterField, NegativeWidthStaysInsideTheBuffer) {
#ifndef ZARVOTH_SANITIZED
    GTEST_SKIP() << "built without AddressSanitizer: stores outside the buffer would go unseen";
#endif
    const struct {
        const char* format;
        const char* line;
    } cases[] = {
        {"%4294967295c", "A"},           // -1
        {"%2147483648c", "A"},           // -2^31
        {"%-2147483648c", "A"},          // the same, left-justified
        {"%04294967040c", "A"},          // -256, '0' flag
        {"%-4294967039c", "A"},          // -257
        {"%2147483903c", "A"},           // -2^31 + 255
    };
    for (const auto& c : cases) {
        const ArgWord word = 'A';
        sent.clear();
        lp_Print(c.format, &word);
        std::string line;
        for (const Sent& piece : sent) {
            if (piece.count > 0 && !(piece.count == 1 && piece.bytes[0] == '\0')) {
                line += piece.bytes;
            }
        }
        EXPECT_EQ(escaped(line), escaped(c.line)) << c.format;
        ASSERT_EQ(sent.size(), 4u) << c.format;
        EXPECT_EQ(sent[1].count, 1) << c.format;
    }
}

// ---------------------------------------------------------------------------------------------
// console_printf's host stand-in (tests/fakes): the words laid out in order, exactly as many
// as the directives take. The board's own is run on the shared rows in the emulator.

std::string sent_line() {
    std::string line;
    for (const Sent& piece : sent) {
        line += piece.bytes;
    }
    return line;
}

TEST(ConsolePrintf, LaysTheWordsOutInOrder) {
    const char text[] = "ab";
    char mutable_text[] = "cd";
    sent.clear();
    console_printf("%s=%d,%x,%%,%c,%q,%u;%s|%ld%5d%-d%08x%.3d", reinterpret_cast<ArgWord>(text), ArgWord{0xfffffffb},
                   ArgWord{0xbeef}, ArgWord{'Q'}, ArgWord{200}, reinterpret_cast<ArgWord>(mutable_text), ArgWord{1},
                   ArgWord{2}, ArgWord{3}, ArgWord{4}, ArgWord{5});
    EXPECT_EQ(escaped(sent_line()), escaped(std::string("ab=-5,beef,%,Q,q,200;cd|1    23000000045") + '\0'));
}

TEST(ConsolePrintf, PrintsAnAddressWord) {
    sent.clear();
    console_printf("Starting kernel at %08x...\n\n", ArgWord{0x80060000});
    EXPECT_EQ(escaped(sent_line()), escaped(std::string("Starting kernel at 80060000...\n\n") + '\0'));
}

TEST(ConsolePrintf, WorksWithoutWords) {
    sent.clear();
    console_printf("done!\n");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(escaped(sent[0].bytes), escaped("done!\n"));
    EXPECT_EQ(escaped(sent[1].bytes), escaped(std::string(1, '\0')));
}

}  // namespace
