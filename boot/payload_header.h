// The payload reader and the header step: the 13-byte LZMA-alone header in front of the
// range-coded data (its layout: payload_format.h), read one byte at a time through the boot
// record.
#ifndef ZARVOTH_BOOT_PAYLOAD_HEADER_H
#define ZARVOTH_BOOT_PAYLOAD_HEADER_H

#include <cstdint>

// Takes the payload byte at boot_record.payload_cursor: payload_left drops by 1, the byte is
// read, payload_cursor moves on by 1. Returns the byte zero-extended (0 to 255). Tests no
// bound; the caller takes no more than payload_left counts.
extern "C" uint32_t next_payload_byte();

// Points the payload reader at the payload (_payload_start, and _payload_end - _payload_start
// bytes), takes all 13 header bytes, stores kernel_size, then tests the properties byte.
// Returns:
//   true  - properties byte below 225; pb, lp and lc stored, in that order
//   false - properties byte 225 or more; lc, lp and pb left as they were
// Either way the reader ends on the first byte of the range-coded data.
extern "C" bool read_payload_header();

#endif
