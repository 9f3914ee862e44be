// Memory map of the loader: every fixed address and size, shared by the entry code, the
// linker script and the C++ code. Plain #defines so that assembly and the linker script's
// preprocessor pass can read them too.
//
//   0x80060000  load address: the boot monitor's copy of the image, later the kernel area
//               (the kernel is decoded here, over that copy, and entered at its first byte)
//       ...     kernel area, at most KERNEL_SIZE_MAX bytes, ends at or below 0x817fffff
//   0x81800000  link address: entry code `startup`, then the rest of the code
//               read-only strings
//               _payload_start .. _payload_end: the LZMA-alone payload, last in the image
//   _bss_start  first multiple of 32 at or above _payload_end: the boot record (8 words)
//   _bss_end    _bss_start + 32: the boot stack, 8 KiB
//   _stack_top  _bss_end + 8 KiB: sp starts 16 bytes below; the decoder's counters from here up
//
//   0xb8020000  UART registers, uncached window (physical 0x18020000), one per 32-bit word
#ifndef ZARVOTH_BOOT_MEMORY_MAP_H
#define ZARVOTH_BOOT_MEMORY_MAP_H

#define LINK_ADDRESS      0x81800000  // where the image is linked to run
#define LOAD_ADDRESS      0x80060000  // where the boot monitor puts it
#define KERNEL_ADDRESS    0x80060000  // kernel area: decoder output, kernel entry
#define KERNEL_SIZE_MAX   0x017a0000  // LINK_ADDRESS - KERNEL_ADDRESS
#define CACHE_LINE_SIZE   32          // of both primary caches, fixed for these boards
#define BOOT_RECORD_SIZE  32          // the BSS: eight 32-bit words
#define BOOT_STACK_SIZE   0x2000      // 8 KiB
#define STACK_TOP_GAP     16          // sp starts this far below _stack_top; never written

// The UART: a 16550 at physical 0x18020000, through the uncached window, one register per
// 32-bit word (offset = 4 x the 16550's register number).
#define UART_BASE         0xb8020000
#define UART_THR          0x00        // transmit holding register: takes bits 7..0 of a store
#define UART_LSR          0x14        // line status register
#define UART_LSR_THRE     0x20        // LSR bit 5: THR can take another character
#define UART_LSR_TEMT     0x40        // LSR bit 6: the transmitter is idle (never waited for)

// Decoder workspace: 32-bit counters, LZMA's fixed groups then 0x300 per literal context.
#define LZMA_BASE_COUNTERS    1846
#define LZMA_LITERAL_COUNTERS 0x300

#ifdef __cplusplus
#include <cstdint>

constexpr uint32_t workspace_counters(uint32_t lc, uint32_t lp) {
    return LZMA_BASE_COUNTERS + (uint32_t{LZMA_LITERAL_COUNTERS} << (lc + lp));
}
static_assert(LINK_ADDRESS - KERNEL_ADDRESS == KERNEL_SIZE_MAX, "kernel area ends at the link address");
static_assert(workspace_counters(0, 0) == 2614, "lc 0, lp 0: the fixed groups and one literal context");
static_assert(workspace_counters(1, 2) == 7990, "lc 1, lp 2, as the build packs a kernel");
static_assert(workspace_counters(8, 4) == 3147574, "largest lc + lp");
#endif

#endif
