// Format engine: a format string and its argument words, sent to console_write piece by piece.
#include "console.h"
#include "hw.h"

namespace {

// The longest piece, and the size of the format buffer that fields are built in.
constexpr int32_t kPieceMax = 256;

// Sent after the last piece of every message; console_write drops a one-byte NUL piece.
constexpr char kEndMarker[] = "";

constexpr char kFatalMessage[] = "fatal error in lp_Print!";
static_assert(sizeof(kFatalMessage) - 1 == 24, "the fatal message is 24 bytes, no line end");

}  // namespace

// Every function of the loader has C linkage, its helpers too, so that the map file, a
// debugger and the tests name each one as the source does.
extern "C" {

// A piece would not fit in 256 bytes: say so and stop. Nothing of that piece has been
// stored or sent, and no end-of-output marker follows.
[[noreturn]] static void fatal_stop() {
    console_write(0, kFatalMessage, sizeof(kFatalMessage) - 1);
    hw_halt();
}

static bool is_digit(char byte) { return byte >= '0' && byte <= '9'; }

// The base of a number conversion, or 0 for any other conversion character.
static uint32_t number_base(char conversion) {
    switch (conversion) {
        case 'b':
            return 2;
        case 'o':
        case 'O':
            return 8;
        case 'd':
        case 'D':
        case 'u':
        case 'U':
            return 10;
        case 'x':
        case 'X':
            return 16;
        default:
            return 0;
    }
}

// The word of an 's' directive holds the address that console_printf put into it.
static const char* string_at(ArgWord word) { return reinterpret_cast<const char*>(word); }

}  // extern "C"

// Sends the message that `format` describes: each literal run where it lies in the format
// string, one piece per directive, then the end-of-output marker. Each conversion b, o, O,
// d, D, u, U, x, X, c and s takes the next word of `arg_words`; nothing counts them. A piece
// longer than 256 bytes ends in the fatal stop, and then lp_Print does not return.
void lp_Print(const char* format, const ArgWord* arg_words) {
    char buffer[kPieceMax];  // the format buffer: one field at a time, never cleared

    const char* cursor = format;
    for (;;) {
        // Literal run: up to the next '%' or the end, sent from the format string itself,
        // even when it is empty.
        const char* run = cursor;
        while (*cursor != '%' && *cursor != '\0') {
            cursor++;
        }
        if (cursor - run > kPieceMax) {
            fatal_stop();
        }
        console_write(0, run, static_cast<int32_t>(cursor - run));
        if (*cursor == '\0') {
            console_write(0, kEndMarker, 1);
            return;
        }
        cursor++;  // the '%'

        // Directive: each part at most once, in this order only; a later 'l', '-' or '.'
        // ends the directive as its conversion character.
        if (*cursor == 'l') {
            cursor++;  // accepted, no effect; words are 32 bits anyway
        }
        uint32_t left_justify = 0;
        if (*cursor == '-') {
            left_justify = 1;
            cursor++;
        }
        char pad = ' ';
        if (*cursor == '0') {
            pad = '0';
            cursor++;
        }
        // Unsigned, so that long digit runs wrap modulo 2^32; the result reads as signed.
        uint32_t width_digits = 0;
        while (is_digit(*cursor)) {
            width_digits = width_digits * 10 + static_cast<uint32_t>(*cursor - '0');
            cursor++;
        }
        const int32_t width = static_cast<int32_t>(width_digits);
        if (*cursor == '.') {
            // Precision: skipped, it changes no conversion.
            cursor++;
            while (is_digit(*cursor)) {
                cursor++;
            }
        }

        const char* conversion_at = cursor;
        const char conversion = *conversion_at;
        if (conversion == '\0') {
            // Cut off by the end: nothing for it, and the next run starts at the NUL.
            continue;
        }
        cursor++;

        const uint32_t base = number_base(conversion);
        if (base != 0) {
            const uint32_t word = static_cast<uint32_t>(*arg_words++);
            uint32_t value = word;
            uint32_t negative = 0;
            if ((conversion == 'd' || conversion == 'D') && static_cast<int32_t>(word) < 0) {
                value = 0u - word;  // 0x80000000 stays itself and prints as -2147483648
                negative = 1;
            }
            // A number is at most 33 bytes, so only the width can make its field too long.
            if (width > kPieceMax) {
                fatal_stop();
            }
            const int32_t length = format_number(buffer, value, base, negative, width, left_justify,
                                                 static_cast<uint32_t>(pad), conversion == 'X');
            console_write(0, buffer, length);
        } else if (conversion == 'c') {
            const char ch = static_cast<char>(*arg_words++ & 0xff);
            // A negative width (digits that wrapped past 2^31) counts as none, as it does for
            // numbers and strings: the character goes out alone.
            const int32_t length = width > 0 ? width : 1;
            if (length > kPieceMax) {
                fatal_stop();
            }
            // Padded with spaces only: the '0' flag is for numbers.
            const int32_t at = left_justify ? 0 : length - 1;
            for (int32_t i = 0; i < length; i++) {
                buffer[i] = i == at ? ch : ' ';
            }
            console_write(0, buffer, length);
        } else if (conversion == 's') {
            const char* text = string_at(*arg_words++);
            // Counting stops once the string is known to be too long for the buffer.
            int32_t n = 0;
            while (n <= kPieceMax && text[n] != '\0') {
                n++;
            }
            // Never cut, so a width at or below the string's length (or negative) adds nothing.
            const int32_t length = width > n ? width : n;
            if (length > kPieceMax) {
                fatal_stop();
            }
            // Padded with spaces only: the '0' flag is for numbers.
            const int32_t spaces = length - n;
            const int32_t text_at = left_justify ? 0 : spaces;
            for (int32_t i = 0; i < length; i++) {
                const int32_t k = i - text_at;
                buffer[i] = k >= 0 && k < n ? text[k] : ' ';
            }
            console_write(0, buffer, length);
        } else {
            // Not a conversion: the character itself, flags and width dropped, no word taken.
            console_write(0, conversion_at, 1);
        }
    }
}
