// The board's UART registers and the console's halt: the only code that touches the UART.
#include "memory_map.h"
#include "uart_hw.h"

namespace {

// One register per 32-bit word, reached through the uncached window so that every load and
// store goes to the device itself.
constexpr uintptr_t kThrAddress = UART_BASE + 0x00;  // THR, transmit holding register
constexpr uintptr_t kLsrAddress = UART_BASE + 0x14;  // LSR, line status register

}  // namespace

uint32_t uart_read_lsr() { return *reinterpret_cast<volatile uint32_t*>(kLsrAddress); }

void uart_write_thr(uint32_t word) { *reinterpret_cast<volatile uint32_t*>(kThrAddress) = word; }

// A branch to itself: interrupts are off, so only a reset ends it.
void console_halt() {
    for (;;) {
    }
}
