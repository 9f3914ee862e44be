// The serial console: UART output, number formatting and the format engine, and the one
// print operation that the boot sequence calls.
#ifndef ZARVOTH_CONSOLE_CONSOLE_H
#define ZARVOTH_CONSOLE_CONSOLE_H

#include <cstddef>
#include <cstdint>

// One argument word. On the board it is exactly a 32-bit word; on a 64-bit host it is wide
// enough to carry the address of a string for 's', and numbers use its low 32 bits.
using ArgWord = uintptr_t;

void uart_put_char(uint32_t ch);
void console_write(uint32_t context, const char* piece, int32_t count);
int32_t format_number(char* buffer, uint32_t value, uint32_t base, uint32_t negative, int32_t width,
                      uint32_t left_justify, uint32_t pad_char, uint32_t upper_case);
void lp_Print(const char* format, const ArgWord* arg_words);

// console_printf(format, words...): lays the words out one after another and prints.
// (template defined here; see console/console.h)
#endif
