// The serial console: UART output, number formatting and the format engine, and the one
// print operation that the boot sequence calls.
#ifndef ZARVOTH_CONSOLE_CONSOLE_H
#define ZARVOTH_CONSOLE_CONSOLE_H

#include <cstddef>
#include <cstdint>

// One argument word. On the board it is exactly a 32-bit word; on a 64-bit host it is wide
// enough to carry the address of a string for 's', and numbers use its low 32 bits.
using ArgWord = uintptr_t;

// C names, so that the linked image's symbols read as the system names them (for debuggers
// and for the emulator tests, which call these functions by symbol).
extern "C" {

// Hands one character word to the UART (bits 7..0 go on the line) and returns once the
// UART has taken it.
void uart_put_char(uint32_t ch);

// Sends `count` bytes from `piece`, 0x0d after each 0x0a. Sends nothing for a count of 0 or
// below, nor for a one-byte piece holding NUL (the end-of-output marker). `context` is unused.
void console_write(uint32_t context, const char* piece, int32_t count);

// Builds the text of `value` in `base` (2, 8, 10, 16) at the start of `buffer`, with a '-'
// if `negative`, padded to `width` with the low byte of `pad_char` (spaces behind it if
// `left_justify`), letters in upper case if `upper_case`. Returns the field's length, at
// least 1; writes no NUL and nothing past the field.
int32_t format_number(char* buffer, uint32_t value, uint32_t base, uint32_t negative, int32_t width,
                      uint32_t left_justify, uint32_t pad_char, uint32_t upper_case);

// Sends the message that `format` describes, taking one word of `arg_words` per conversion.
// Returns when it is out; a piece of more than 256 bytes stops the loader instead.
void lp_Print(const char* format, const ArgWord* arg_words);

// The boot sequence's print operation: `format`, then one ArgWord per conversion that takes a
// word (a number, or for 's' the string's address), laid out one after another in the order
// of the call and printed by lp_Print. Returns when the message is out.
void console_printf(const char* format, ...);

}  // extern "C"

#endif
