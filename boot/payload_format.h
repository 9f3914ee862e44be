// The payload's format: an LZMA-alone stream, its 13-byte header first. One description for
// the loader's header step, the image linker's checks, the tests and the fuzz targets.
//
//   offset 0   properties byte (pb * 5 + lp) * 9 + lc, valid below 225
//   offset 1   dictionary size, 4 bytes little-endian: taken, never used
//   offset 5   uncompressed size, 8 bytes little-endian: the low 4 become kernel_size
//   offset 13  range-coded data, to the image's end
#ifndef ZARVOTH_BOOT_PAYLOAD_FORMAT_H
#define ZARVOTH_BOOT_PAYLOAD_FORMAT_H

#include <cstdint>

namespace payload_format {

constexpr uint32_t kHeaderSize = 13;
constexpr uint32_t kDictionaryOffset = 1;
constexpr uint32_t kSizeOffset = 5;               // also the count of the properties bytes
constexpr uint32_t kPropertiesLimit = 9 * 5 * 5;  // lc < 9, lp < 5, pb < 5
constexpr uint32_t kLcValues = 9;                 // the properties byte's digits, lowest first
constexpr uint32_t kLpValues = 5;

constexpr uint32_t properties_byte(uint32_t lc, uint32_t lp, uint32_t pb) {
    return (pb * kLpValues + lp) * kLcValues + lc;
}
constexpr uint32_t lc_of(uint32_t properties) { return properties % kLcValues; }
constexpr uint32_t lp_of(uint32_t properties) { return properties / kLcValues % kLpValues; }
constexpr uint32_t pb_of(uint32_t properties) { return properties / (kLcValues * kLpValues); }

// The header's 64-bit size field, from `header`'s bytes 5 to 12, lowest first.
constexpr uint64_t size_field(const uint8_t* header) {
    uint64_t size = 0;
    for (uint32_t i = 8; i-- > 0;) size = size << 8 | header[kSizeOffset + i];
    return size;
}

// Writes the 13 header bytes for `properties`, `dictionary` and `size` at `out`: what the
// build's tools and the tests put in front of range-coded data.
constexpr void write_header(uint8_t* out, uint32_t properties, uint32_t dictionary, uint64_t size) {
    out[0] = static_cast<uint8_t>(properties);
    for (uint32_t i = 0; i < 4; i++) out[kDictionaryOffset + i] = static_cast<uint8_t>(dictionary >> (8 * i));
    for (uint32_t i = 0; i < 8; i++) out[kSizeOffset + i] = static_cast<uint8_t>(size >> (8 * i));
}

static_assert(properties_byte(1, 2, 2) == 0x6d, "lc 1, lp 2, pb 2");
static_assert(lc_of(224) == 8 && lp_of(224) == 4 && pb_of(224) == 4, "the largest valid byte");

}  // namespace payload_format

#endif
