// The addresses that the link fixes, in one place: the payload's bounds, the kernel area and
// the decoder workspace. On the board each is the address of a linker-script symbol, taken
// inline, so the image computes, fetches or calls for none of them. Host builds supply their
// own regions through the same names, per test (tests/fakes, the fuzz targets, bench-host).
#ifndef ZARVOTH_BOOT_PLATFORM_H
#define ZARVOTH_BOOT_PLATFORM_H

#include <cstdint>

#ifdef ZARVOTH_BOARD

// Symbols of the linker script: only their addresses are used, never their contents.
extern "C" const uint8_t _payload_start[];  // the payload's first byte
extern "C" const uint8_t _payload_end[];    // one past its last, the image's end
extern "C" uint8_t _kernel_area[];          // KERNEL_ADDRESS: decoder output and kernel entry
extern "C" uint32_t _stack_top[];           // the boot stack's top: the decoder's counters

[[gnu::always_inline]] inline const uint8_t* platform_payload_start() { return _payload_start; }
[[gnu::always_inline]] inline const uint8_t* platform_payload_end() { return _payload_end; }
[[gnu::always_inline]] inline uint8_t* platform_kernel_area() { return _kernel_area; }
[[gnu::always_inline]] inline uint32_t* platform_workspace() { return _stack_top; }

#else

const uint8_t* platform_payload_start();
const uint8_t* platform_payload_end();
uint8_t* platform_kernel_area();
uint32_t* platform_workspace();

#endif

#endif
