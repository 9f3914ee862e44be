// Test rows for the serial console, shared by the host tests and the emulator tests: number
// fields for format_number, and messages for lp_Print with the pieces they must make and the
// bytes they must put on the line.
#ifndef ZARVOTH_TESTS_CONSOLE_ROWS_H
#define ZARVOTH_TESTS_CONSOLE_ROWS_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "show.h"

namespace console_rows {

// ---------------------------------------------------------------------------------------------
// Number fields

struct NumberRow {
    uint32_t value;
    uint32_t base;
    uint32_t negative;
    int32_t width;
    uint32_t left_justify;
    uint32_t pad_char;
    uint32_t upper_case;
    std::string field;  // the whole field; its length is the expected result
};

inline const std::vector<NumberRow>& number_rows() {
    static const std::vector<NumberRow> rows = {
        // value, base, negative, width, left, pad, upper: field
        // each base, its smallest and largest values
        {0, 2, 0, 0, 0, ' ', 0, "0"},
        {1, 2, 0, 0, 0, ' ', 0, "1"},
        {5, 2, 0, 8, 0, '0', 0, "00000101"},
        {0xffffffff, 2, 0, 0, 0, ' ', 0, "11111111111111111111111111111111"},
        {0, 8, 0, 0, 0, ' ', 0, "0"},
        {8, 8, 0, 0, 0, ' ', 0, "10"},
        {0xffffffff, 8, 0, 0, 0, ' ', 0, "37777777777"},
        {0, 10, 0, 0, 0, ' ', 0, "0"},
        {1, 10, 0, 0, 0, ' ', 0, "1"},
        {0xffffffff, 10, 0, 0, 0, ' ', 0, "4294967295"},
        {0, 16, 0, 0, 0, ' ', 0, "0"},
        {0xffffffff, 16, 0, 0, 0, ' ', 0, "ffffffff"},
        {0xffffffff, 16, 0, 0, 0, ' ', 1, "FFFFFFFF"},
        {0xabc, 16, 0, 8, 0, '0', 1, "00000ABC"},
        {0x80060000, 16, 0, 8, 0, '0', 0, "80060000"},
        // upper case changes the letters only
        {0x1234abcd, 16, 0, 0, 0, ' ', 1, "1234ABCD"},
        // widths: none, too small, larger; right and left adjustment
        {42, 10, 0, 0, 0, ' ', 0, "42"},
        {42, 10, 0, 1, 0, ' ', 0, "42"},
        {42, 10, 0, 3, 0, ' ', 0, " 42"},
        {42, 10, 0, 5, 0, ' ', 0, "   42"},
        {42, 10, 0, 5, 0, '0', 0, "00042"},
        {42, 10, 0, -7, 0, '0', 0, "42"},
        {42, 10, 0, 5, 1, ' ', 0, "42   "},
        {42, 10, 0, 5, 1, '0', 0, "42   "},
        {42, 10, 0, 5, 0, '*', 0, "***42"},
        // the sign, and the zero rule (right adjustment, negative, pad '0')
        {5, 10, 1, 0, 0, ' ', 0, "-5"},
        {5, 10, 1, 5, 0, ' ', 0, "   -5"},
        {5, 10, 1, 5, 0, '0', 0, "-0005"},
        {5, 10, 1, 3, 0, '0', 0, "-05"},
        {5, 10, 1, 2, 0, '0', 0, "-5"},
        {5, 10, 1, 1, 0, '0', 0, "-5"},
        {5, 10, 1, 5, 1, ' ', 0, "-5   "},
        {5, 10, 1, 5, 1, '0', 0, "-5   "},
        {5, 10, 1, 5, 0, '*', 0, "***-5"},
        {123, 10, 1, 8, 0, '0', 0, "-0000123"},
        {2147483648u, 10, 1, 0, 0, ' ', 0, "-2147483648"},
        {2147483648u, 10, 1, 12, 0, '0', 0, "-02147483648"},
        {0, 10, 1, 0, 0, ' ', 0, "-0"},
        {0, 10, 1, 3, 0, '0', 0, "-00"},
        {255, 16, 1, 6, 0, '0', 0, "-000ff"},
        {255, 16, 0, 6, 1, '0', 1, "FF    "},
        {0xffffffff, 2, 1, 0, 0, ' ', 0, "-11111111111111111111111111111111"},
        // flags are words: any nonzero value sets them; only the pad word's low byte counts
        {5, 10, 0x100, 4, 0x80000000, ' ', 0, "-5  "},
        {5, 10, 0x80000000, 4, 0, 0xffffff30, 0, "-005"},
        {42, 10, 0, 5, 0, 0x1220, 0, "   42"},
        {0xbeef, 16, 0, 6, 0, 0x7f2a, 0x10, "**BEEF"},
        // a width of 256 fills the whole format buffer
        {7, 10, 0, 256, 0, ' ', 0, std::string(255, ' ') + "7"},
        {42, 10, 1, 256, 0, '0', 0, "-" + std::string(253, '0') + "42"},
        {42, 10, 0, 256, 1, ' ', 0, "42" + std::string(254, ' ')},
    };
    return rows;
}

// ---------------------------------------------------------------------------------------------
// Messages

// An argument word: a number, or the address of a string that the test places in memory.
struct Word {
    uint32_t number;
    bool is_string;
    std::string text;
};
inline Word num(uint32_t number) { return {number, false, {}}; }
inline Word str(std::string text) { return {0, true, std::move(text)}; }

// Where a piece's bytes must lie when lp_Print hands it to console_write.
enum class From {
    kFormat,   // in the format string, where they are (literal runs, characters as themselves)
    kBuffer,   // the format buffer (fields)
    kStrings,  // the loader's read-only strings (end-of-output marker, fatal message)
};

struct Piece {
    From from;
    std::string bytes;  // its count is bytes.size()
};
inline Piece lit(std::string bytes) { return {From::kFormat, std::move(bytes)}; }
inline Piece field(std::string bytes) { return {From::kBuffer, std::move(bytes)}; }
inline Piece marker() { return {From::kStrings, std::string(1, '\0')}; }
inline Piece fatal() { return {From::kStrings, "fatal error in lp_Print!"}; }

inline const std::string kFatalLine = "fatal error in lp_Print!";

struct PrintRow {
    std::string name;  // letters, digits and '_' only: it names the test case
    std::string format;
    std::vector<Word> words;
    std::vector<Piece> pieces;  // every piece, in order
    std::string line;           // the bytes on the line
    bool halts() const { return !pieces.empty() && pieces.back().bytes == kFatalLine; }
};

inline const std::string kNul(1, '\0');

inline const std::vector<PrintRow>& print_rows() {
    static const std::string x256(256, 'x');
    static const std::string x257(257, 'x');
    static const std::string z256(256, 'z');
    static const std::string z257(257, 'z');
    static const std::vector<PrintRow> rows = {
        // the loader's own messages and plain text
        {"start_message", "Starting kernel at %08x...\n\n", {num(0x80060000)},
         {lit("Starting kernel at "), field("80060000"), lit("...\n\n"), marker()},
         "Starting kernel at 80060000...\n\r\n\r"},
        {"done", "done!\n", {}, {lit("done!\n"), marker()}, "done!\n\r"},
        {"decompressing", "Decompressing kernel... ", {},
         {lit("Decompressing kernel... "), marker()}, "Decompressing kernel... "},
        {"empty", "", {}, {lit(""), marker()}, ""},
        {"cr_and_lf", "x\ny\rz", {}, {lit("x\ny\rz"), marker()}, "x\n\ry\rz"},
        {"crlf_in_text", "a\r\nb", {}, {lit("a\r\nb"), marker()}, "a\r\n\rb"},
        {"high_bytes_in_text", "\x80\xff", {}, {lit("\x80\xff"), marker()}, "\x80\xff"},

        // the conversions; an empty run before each directive and before the marker
        {"two_numbers", "%d%d", {num(1), num(2)},
         {lit(""), field("1"), lit(""), field("2"), lit(""), marker()}, "12"},
        {"signed_and_unsigned", "%d;%d;%u", {num(0xffffffff), num(0x80000000), num(0xffffffff)},
         {lit(""), field("-1"), lit(";"), field("-2147483648"), lit(";"), field("4294967295"), lit(""),
          marker()},
         "-1;-2147483648;4294967295"},
        {"bases", "%b;%o;%x;%X", {num(5), num(8), num(0xbeef), num(0xbeef)},
         {lit(""), field("101"), lit(";"), field("10"), lit(";"), field("beef"), lit(";"), field("BEEF"),
          lit(""), marker()},
         "101;10;beef;BEEF"},
        {"synonyms", "%D;%U;%O", {num(0xfffffffe), num(0xfffffffe), num(0xffffffff)},
         {lit(""), field("-2"), lit(";"), field("4294967294"), lit(";"), field("37777777777"), lit(""),
          marker()},
         "-2;4294967294;37777777777"},
        {"widths_and_flags", "%5d;%-5d;%05d;%-05d;", {num(42), num(42), num(42), num(42)},
         {lit(""), field("   42"), lit(";"), field("42   "), lit(";"), field("00042"), lit(";"),
          field("42   "), lit(";"), marker()},
         "   42;42   ;00042;42   ;"},
        {"negative_widths_and_flags", "%05d;%5d;%-05d", {num(0xfffffffb), num(0xfffffffb), num(0xfffffffb)},
         {lit(""), field("-0005"), lit(";"), field("   -5"), lit(";"), field("-5   "), lit(""), marker()},
         "-0005;   -5;-5   "},
        {"zero_pad_full_buffer", "%0256d", {num(42)},
         {lit(""), field(std::string(254, '0') + "42"), lit(""), marker()}, std::string(254, '0') + "42"},
        {"left_full_buffer", "%-256d", {num(42)},
         {lit(""), field("42" + std::string(254, ' ')), lit(""), marker()}, "42" + std::string(254, ' ')},

        // flags only in their order: a later flag is the conversion character
        {"zero_then_minus", "%0-5d;%d", {num(1), num(2)},
         {lit(""), lit("-"), lit("5d;"), field("1"), lit(""), marker()}, "-5d;1"},
        {"minus_twice", "%--5d;%d", {num(1), num(2)},
         {lit(""), lit("-"), lit("5d;"), field("1"), lit(""), marker()}, "-5d;1"},
        {"zero_twice", "%005d", {num(42)}, {lit(""), field("00042"), lit(""), marker()}, "00042"},
        {"l_after_width", "%08lx;%d", {num(0x1234), num(7)},
         {lit(""), lit("l"), lit("x;"), field("4660"), lit(""), marker()}, "lx;4660"},
        // 'l' only right after the '%'
        {"l_rule", "%ld;%lld;%d", {num(42), num(7)},
         {lit(""), field("42"), lit(";"), lit("l"), lit("d;"), field("7"), lit(""), marker()}, "42;ld;7"},
        {"l_before_width", "%l5d;%-l5d;%d", {num(42), num(9)},
         {lit(""), field("   42"), lit(";"), lit("l"), lit("5d;"), field("9"), lit(""), marker()},
         "   42;l5d;9"},
        // the precision is skipped
        {"precision_numbers", "%5.3d;%.d;%8.3x", {num(42), num(42), num(255)},
         {lit(""), field("   42"), lit(";"), field("42"), lit(";"), field("      ff"), lit(""), marker()},
         "   42;42;      ff"},

        // strings and characters pad with spaces only
        {"strings", "%.1s;%8.3s;%05s;%-5s;", {str("abcdef"), str("abcdef"), str("abc"), str("abc")},
         {lit(""), field("abcdef"), lit(";"), field("  abcdef"), lit(";"), field("  abc"), lit(";"),
          field("abc  "), lit(";"), marker()},
         "abcdef;  abcdef;  abc;abc  ;"},
        {"empty_strings", "%s;%3s;", {str(""), str("")},
         {lit(""), field(""), lit(";"), field("   "), lit(";"), marker()}, ";   ;"},
        {"characters", "%c;%3c;%-3c;%03c", {num(65), num(65), num(65), num(65)},
         {lit(""), field("A"), lit(";"), field("  A"), lit(";"), field("A  "), lit(";"), field("  A"),
          lit(""), marker()},
         "A;  A;A  ;  A"},
        {"character_low_byte", "%c", {num(0x141)}, {lit(""), field("A"), lit(""), marker()}, "A"},
        {"character_high_bytes", "%c%c", {num(0x80), num(0x1ff)},
         {lit(""), field("\x80"), lit(""), field("\xff"), lit(""), marker()}, "\x80\xff"},
        // a lone NUL is dropped like the marker; among spaces it is sent
        {"nul_characters", "%c;%2c;%-2c", {num(0), num(0), num(0)},
         {lit(""), field(kNul), lit(";"), field(" " + kNul), lit(";"), field(kNul + " "), lit(""), marker()},
         "; " + kNul + ";" + kNul + " "},

        // anything else after '%' is printed as itself and takes no word
        {"not_conversions", "%%;%5%;%q;%B", {},
         {lit(""), lit("%"), lit(";"), lit("%"), lit(";"), lit("q"), lit(";"), lit("B"), lit(""), marker()},
         "%;%;q;B"},
        {"line_feed_as_conversion", "%\n", {}, {lit(""), lit("\n"), lit(""), marker()}, "\n\r"},
        {"high_byte_as_conversion", "%\x80", {}, {lit(""), lit("\x80"), lit(""), marker()}, "\x80"},
        {"unknown_takes_no_word", "%q%d", {num(3)},
         {lit(""), lit("q"), lit(""), field("3"), lit(""), marker()}, "q3"},

        // a directive cut off by the end of the string sends nothing and takes no word
        {"cut_after_percent", "ab%", {num(5)}, {lit("ab"), lit(""), marker()}, "ab"},
        {"cut_after_parts", "ab%-05.3", {num(5)}, {lit("ab"), lit(""), marker()}, "ab"},
        {"cut_after_l", "ab%l", {num(5)}, {lit("ab"), lit(""), marker()}, "ab"},

        // width digits wrap modulo 2^32; a negative width counts as none
        {"width_wraps_to_one", "%4294967297d", {num(42)}, {lit(""), field("42"), lit(""), marker()}, "42"},
        {"width_wraps_to_five", "%4294967301d", {num(42)}, {lit(""), field("   42"), lit(""), marker()},
         "   42"},
        {"width_wraps_negative_number", "%4294967291d", {num(42)}, {lit(""), field("42"), lit(""), marker()},
         "42"},
        {"width_wraps_negative_string", "%4294967291s", {str("abc")},
         {lit(""), field("abc"), lit(""), marker()}, "abc"},
        // our choice for a character: a negative width counts as none too
        {"width_wraps_negative_character", "%4294967291c;%-2147483648c;%2147483649c",
         {num(65), num(66), num(67)},
         {lit(""), field("A"), lit(";"), field("B"), lit(";"), field("C"), lit(""), marker()}, "A;B;C"},

        // the 256-byte limit: literal runs
        {"run_256", x256, {}, {lit(x256), marker()}, x256},
        {"run_257", x257, {}, {fatal()}, kFatalLine},
        {"run_257_after_directive", "ab%d" + std::string(257, 'y') + "%d", {num(1), num(2)},
         {lit("ab"), field("1"), fatal()}, "ab1" + kFatalLine},
        // number, character and string fields
        {"number_256", "%256d;", {num(42)}, {lit(""), field(std::string(254, ' ') + "42"), lit(";"), marker()},
         std::string(254, ' ') + "42;"},
        {"number_257", "%257d;", {num(42)}, {lit(""), fatal()}, kFatalLine},
        {"zero_pad_257", "%0257d;", {num(42)}, {lit(""), fatal()}, kFatalLine},
        {"character_256", "%256c;", {num(65)}, {lit(""), field(std::string(255, ' ') + "A"), lit(";"), marker()},
         std::string(255, ' ') + "A;"},
        {"character_257", "%257c;", {num(65)}, {lit(""), fatal()}, kFatalLine},
        {"string_width_256", "%256s;", {str("abc")},
         {lit(""), field(std::string(253, ' ') + "abc"), lit(";"), marker()}, std::string(253, ' ') + "abc;"},
        {"string_width_257", "%257s;", {str("abc")}, {lit(""), fatal()}, kFatalLine},
        {"string_256", "%s;", {str(z256)}, {lit(""), field(z256), lit(";"), marker()}, z256 + ";"},
        {"string_257", "%s;", {str(z257)}, {lit(""), fatal()}, kFatalLine},
        {"string_257_left", "%-3s;", {str(z257)}, {lit(""), fatal()}, kFatalLine},
    };
    return rows;
}

// How gtest names a row in its messages.
inline void PrintTo(const NumberRow& row, std::ostream* os) {
    *os << "value " << row.value << " base " << row.base << " negative " << row.negative << " width "
        << row.width << " left " << row.left_justify << " pad 0x" << std::hex << row.pad_char << std::dec
        << " upper " << row.upper_case;
}
inline void PrintTo(const PrintRow& row, std::ostream* os) { *os << show::escaped(row.format); }

}  // namespace console_rows

#endif
