// The addresses that the link fixes, in one place. On the board they come from the linker
// script's symbols (platform_board.cpp); host tests link their own regions instead.
#ifndef ZARVOTH_BOOT_PLATFORM_H
#define ZARVOTH_BOOT_PLATFORM_H

#include <cstdint>

const uint8_t* platform_payload_start();  // _payload_start: the payload's first byte
const uint8_t* platform_payload_end();    // _payload_end: one past its last, the image's end
uint8_t* platform_kernel_area();          // KERNEL_ADDRESS: decoder output and kernel entry
uint32_t* platform_workspace();           // _stack_top: the decoder's counters

#endif
