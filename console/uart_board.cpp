// The board's UART registers: the only code that touches the UART.
#include "memory_map.h"
#include "uart_hw.h"

namespace {

// One register per 32-bit word, reached through the uncached window so that every load and
// store goes to the device itself.
constexpr uintptr_t kThrAddress = UART_BASE + UART_THR;  // THR, transmit holding register
constexpr uintptr_t kLsrAddress = UART_BASE + UART_LSR;  // LSR, line status register

}  // namespace

uint32_t uart_read_lsr() { return *reinterpret_cast<volatile uint32_t*>(kLsrAddress); }

void uart_write_thr(uint32_t word) { *reinterpret_cast<volatile uint32_t*>(kThrAddress) = word; }
