// The serial console's only contact with hardware: the UART's two registers and the halt
// after a fatal message. uart_board.cpp has the board's forms; host tests link a fake.
#ifndef ZARVOTH_CONSOLE_UART_HW_H
#define ZARVOTH_CONSOLE_UART_HW_H

#include <cstdint>

constexpr uint32_t kLsrThre = 0x20;  // LSR bit 5: THR can take another character

uint32_t uart_read_lsr();             // one 32-bit load of LSR (UART_BASE + 0x14)
void uart_write_thr(uint32_t word);   // one 32-bit store to THR (UART_BASE + 0x00)
[[noreturn]] void console_halt();     // spin until reset

#endif
