// The boot record: the loader's whole BSS, eight 32-bit words at _bss_start, zeroed by
// `startup`. It is the only state that the boot steps share.
#ifndef ZARVOTH_BOOT_BOOT_RECORD_H
#define ZARVOTH_BOOT_BOOT_RECORD_H

#include <cstdint>

#include "memory_map.h"

struct BootRecord {
    uint32_t payload_left;          // payload bytes not yet taken by next_payload_byte
    const uint8_t* payload_cursor;  // the next payload byte
    uint32_t lc;                    // words 2 to 5: the decoder state
    uint32_t lp;
    uint32_t pb;
    uint32_t* workspace_base;       // the decoder's counters (_stack_top)
    uint32_t kernel_size;           // low 32 bits of the header's size: decoder limit, write-back length
    uint8_t* kernel_address;        // KERNEL_ADDRESS: write-back start, start message, jump target
};

// On the board the words are 32 bits and the startup code clears exactly BOOT_RECORD_SIZE.
#if UINTPTR_MAX == 0xffffffffu
static_assert(sizeof(BootRecord) == BOOT_RECORD_SIZE, "boot record is eight words");
#endif

extern "C" BootRecord boot_record;

#endif
