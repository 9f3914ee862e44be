// The main boot sequence's entry, as startup's final jump enters it.
#ifndef ZARVOTH_BOOT_BOOT_MAIN_H
#define ZARVOTH_BOOT_BOOT_MAIN_H

#include <cstdint>

// Entered by a jump, at the link address, with the boot arguments in a0..a3, sp at
// _stack_top - 16 and the boot record zeroed. Prints the banner, reads the payload header,
// decodes the kernel, writes its cache lines back and jumps into it with the four words
// unchanged; a bad properties byte or a data error ends in a report and the halt. Never returns.
extern "C" [[noreturn]] void boot_main(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3);

#endif
