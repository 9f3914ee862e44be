// The payload reader and the header step (see payload_header.h).
#include "payload_header.h"

#include "boot_record.h"
#include "payload_format.h"
#include "platform.h"

namespace {

using payload_format::kPropertiesLimit;
constexpr uint32_t kPropertiesBytes = payload_format::kSizeOffset;  // properties byte, dictionary size
constexpr uint32_t kSizeHighBytes = payload_format::kHeaderSize - payload_format::kSizeOffset - 4;
constexpr uint32_t kPbStep = payload_format::kLcValues * payload_format::kLpValues;
constexpr uint32_t kLpStep = payload_format::kLcValues;

}  // namespace

extern "C" {  // C linkage for the helper too, as for every function of the loader

// Stores before it are made before stores after it: the boot record's words are written in
// the order the steps state, whatever the optimiser would prefer.
static inline void store_barrier() { asm volatile("" : : : "memory"); }

}  // extern "C"

uint32_t next_payload_byte() {
    boot_record.payload_left -= 1;
    const uint32_t byte = *boot_record.payload_cursor;
    boot_record.payload_cursor += 1;
    return byte;
}

bool read_payload_header() {
    const uint8_t* const start = platform_payload_start();
    boot_record.payload_cursor = start;
    boot_record.payload_left = static_cast<uint32_t>(platform_payload_end() - start);

    uint32_t properties[kPropertiesBytes];
    for (uint32_t i = 0; i < kPropertiesBytes; i++) {
        properties[i] = next_payload_byte();
    }

    // Little-endian whatever the CPU's order, one byte per statement so that the bytes are
    // taken in stream order.
    uint32_t size = next_payload_byte();
    size |= next_payload_byte() << 8;
    size |= next_payload_byte() << 16;
    size |= next_payload_byte() << 24;
    boot_record.kernel_size = size;

    // The size's high half: taken so that the reader ends on the coded data, never looked at.
    for (uint32_t i = 0; i < kSizeHighBytes; i++) {
        next_payload_byte();
    }

    uint32_t value = properties[0];
    if (value >= kPropertiesLimit) {
        return false;
    }

    // Subtraction instead of division: each loop runs at most four times.
    uint32_t pb = 0;
    while (value >= kPbStep) {
        value -= kPbStep;
        pb += 1;
    }
    uint32_t lp = 0;
    while (value >= kLpStep) {
        value -= kLpStep;
        lp += 1;
    }
    // In this order, pb, lp, lc: the barriers keep the compiler from merging or reordering
    // the three stores.
    boot_record.pb = pb;
    store_barrier();
    boot_record.lp = lp;
    store_barrier();
    boot_record.lc = value;
    return true;
}
