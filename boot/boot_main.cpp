// Main boot sequence: banner, payload header, decoding into the kernel area, write-back of
// the kernel's cache lines and the jump into the kernel. The only caller of console_printf.
#include <cstdint>

#include "boot_main.h"

#include "boot_record.h"
#include "console.h"
#include "decompress.h"
#include "hw.h"
#include "memory_map.h"
#include "payload_header.h"
#include "platform.h"

extern "C" {  // C linkage for the helper too, as for every function of the loader

// Every 32-byte line that holds a byte of the kernel: written back from the D-cache and
// dropped from the I-cache, so that instruction fetch sees what the decoder stored.
static void write_back_kernel(uint8_t* kernel, uint32_t size) {
    if (size == 0) return;  // no byte, no line
    constexpr uintptr_t kLineMask = ~uintptr_t{CACHE_LINE_SIZE - 1};
    uintptr_t line = reinterpret_cast<uintptr_t>(kernel) & kLineMask;
    uintptr_t last = (reinterpret_cast<uintptr_t>(kernel) + size - 1) & kLineMask;
    for (;;) {
        hw_writeback_line(line);
        if (line == last) break;
        line += CACHE_LINE_SIZE;
    }
}

}  // extern "C"

void boot_main(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
    console_printf("\n\nZarvoth kernel loader for AR7XXX/AR9XXX\n");  // banner
    console_printf("Copyright (C) 2026 the Zarvoth developers\n");
    boot_record.kernel_address = platform_kernel_area();

    if (!read_payload_header()) {
        console_printf("Incorrect LZMA stream properties!\n");
        console_printf("\nSystem halted!\n");
        hw_halt();
    }

    console_printf("Decompressing kernel... ");  // the outcome completes the line
    if (decompress_kernel() != DecompressResult::success) {
        console_printf("failed, ");
        console_printf("data error!\n");
        console_printf("\nSystem halted!\n");
        hw_halt();
    }
    console_printf("done!\n");

    uint8_t* kernel = boot_record.kernel_address;
    uint32_t kernel_size = boot_record.kernel_size;
    write_back_kernel(kernel, kernel_size);
    console_printf("Starting kernel at %08x...\n\n", reinterpret_cast<ArgWord>(kernel));
    hw_enter_kernel(kernel, a0, a1, a2, a3);
}
