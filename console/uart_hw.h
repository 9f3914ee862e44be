// The serial console's only contact with hardware: the UART's two registers. uart_board.cpp
// has the board's forms; host tests link a fake.
#ifndef ZARVOTH_CONSOLE_UART_HW_H
#define ZARVOTH_CONSOLE_UART_HW_H

#include <cstdint>

#include "memory_map.h"

constexpr uint32_t kLsrThre = UART_LSR_THRE;  // THR can take another character

extern "C" {
uint32_t uart_read_lsr();             // one 32-bit load of LSR (UART_BASE + UART_LSR)
void uart_write_thr(uint32_t word);   // one 32-bit store to THR (UART_BASE + UART_THR)
}

#endif
