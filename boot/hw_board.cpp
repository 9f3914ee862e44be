// The loader's hardware operations on the board (MIPS32r2).
#include "hw.h"

#include "memory_map.h"
#include "platform.h"

void hw_writeback_line(uintptr_t line) {
    // Hit_Writeback_Invalidate on the primary D-cache, then Hit_Invalidate on the primary I-cache.
    asm volatile("cache 0x15, 0(%0)\n\tcache 0x10, 0(%0)" : : "r"(line) : "memory");
}

void hw_halt() {
    for (;;) asm volatile("");  // a branch to itself; only a reset leaves it
}

void hw_enter_kernel(uint8_t* entry, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
    register uint32_t r4 asm("$4") = a0;
    register uint32_t r5 asm("$5") = a1;
    register uint32_t r6 asm("$6") = a2;
    register uint32_t r7 asm("$7") = a3;
    uintptr_t sp = reinterpret_cast<uintptr_t>(_stack_top) - STACK_TOP_GAP;
    // A jump, not a call: the kernel gets no return address and the stack is back where
    // startup set it.
    asm volatile(".set push\n\t.set noreorder\n\t"
                 "move $sp, %1\n\t"
                 "jr %0\n\t"
                 "nop\n\t"
                 ".set pop"
                 : : "r"(entry), "r"(sp), "r"(r4), "r"(r5), "r"(r6), "r"(r7) : "memory");
    __builtin_unreachable();
}
