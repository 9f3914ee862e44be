// LZMA-alone encoding on the host with the LZMA SDK encoder: the 13-byte header (properties
// byte, dictionary size, 64-bit size) followed by the range-coded data.
#ifndef ZARVOTH_TOOLS_LZMA_ALONE_H
#define ZARVOTH_TOOLS_LZMA_ALONE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

struct LzmaAloneOptions {
    unsigned lc = 1;                     // 0 to 8
    unsigned lp = 2;                     // 0 to 4
    unsigned pb = 2;                     // 0 to 4
    uint32_t dictionary_size = 1u << 23;  // 4096 to 2^30; the header records it rounded up
    bool end_marker = false;
    // The header's size field: the input's length unless set. Any value may be recorded, so
    // that tests can make headers that disagree with the data.
    std::optional<uint64_t> size_field;
};

struct LzmaAloneError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr size_t kLzmaAloneHeaderSize = 13;

// Encodes `size` bytes from `data`. The same input and options always give the same bytes.
// Throws LzmaAloneError for options out of range or a failure inside the encoder.
std::vector<uint8_t> lzma_alone_encode(const uint8_t* data, size_t size, const LzmaAloneOptions& options);

inline std::vector<uint8_t> lzma_alone_encode(const std::vector<uint8_t>& data, const LzmaAloneOptions& options) {
    return lzma_alone_encode(data.data(), data.size(), options);
}

#endif
