// The hardware operations of the loader: cache maintenance, the halt and the jump into the
// kernel. hw_board.cpp has the MIPS forms; host tests link a recording fake.
#ifndef ZARVOTH_BOOT_HW_H
#define ZARVOTH_BOOT_HW_H

#include <cstdint>

extern "C" {

// Hit_Writeback_Invalidate (primary D) then Hit_Invalidate (primary I) on the 32-byte line
// at `line`, a cached-window address with its five low bits clear.
void hw_writeback_line(uintptr_t line);

// Spin until reset: a branch to itself, interrupts stay off. The one halt of the loader: the
// boot sequence's reports and the console's fatal stop both end here.
[[noreturn]] void hw_halt();

// Jump (no link) to `entry` with the four boot arguments in a0..a3 and sp at _stack_top - 16.
[[noreturn]] void hw_enter_kernel(uint8_t* entry, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3);

}  // extern "C"

#endif
