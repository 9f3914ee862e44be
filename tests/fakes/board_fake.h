// Host fake of the loader's hardware layer (boot/hw.h) and fixed addresses (boot/platform.h): the payload, the
// kernel area and the workspace are buffers that a test provides; cache operations are
// recorded; the halt and the kernel entry throw, so a test sees them and goes on.
#ifndef ZARVOTH_TESTS_BOARD_FAKE_H
#define ZARVOTH_TESTS_BOARD_FAKE_H

#include <cstdint>
#include <vector>

struct BoardFake {
    const uint8_t* payload_start = nullptr;
    const uint8_t* payload_end = nullptr;
    uint8_t* kernel_area = nullptr;
    uint32_t* workspace = nullptr;

    std::vector<uintptr_t> writeback_lines;  // each hw_writeback_line, in order
    uint32_t halts = 0;                      // hw_halt calls
};
extern BoardFake board_fake;

// Thrown by hw_halt(), the halt of the boot sequence's reports and of the console's fatal stop.
struct Halted {};

// Thrown by hw_enter_kernel() with what the kernel would receive.
struct KernelEntered {
    uint8_t* entry;
    uint32_t a0, a1, a2, a3;
};

// Resets the fake to its empty state (no regions, nothing recorded).
void board_fake_reset();

#endif
