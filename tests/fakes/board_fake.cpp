// Host fake of boot/hw.h and boot/platform.h (see board_fake.h).
#include "board_fake.h"

#include "hw.h"
#include "platform.h"

// Tests and loader code meet in one global: a test resets it, points it at its buffers, runs the
// code, then reads what was recorded.
BoardFake board_fake;

void board_fake_reset() { board_fake = BoardFake{}; }

const uint8_t* platform_payload_start() { return board_fake.payload_start; }
const uint8_t* platform_payload_end() { return board_fake.payload_end; }
uint8_t* platform_kernel_area() { return board_fake.kernel_area; }
uint32_t* platform_workspace() { return board_fake.workspace; }

void hw_writeback_line(uintptr_t line) { board_fake.writeback_lines.push_back(line); }

void hw_halt() {
    // Counted before the throw, since nothing after it would run.
    board_fake.halts++;
    throw Halted{};
}

void hw_enter_kernel(uint8_t* entry, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
    throw KernelEntered{entry, a0, a1, a2, a3};
}
