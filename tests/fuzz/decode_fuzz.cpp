// Fuzz targets: the header step and the decoding step on the host, over regions that are heap
// blocks of exactly their size, so that AddressSanitizer sees any byte read outside the
// payload or written outside the kernel area below kernel_size and the counters.
//
// decode_fuzz: the input is the payload itself, header and range-coded data. A size field
// above the kernel area's limit must end in a data error with nothing written; other sizes
// above kDecodeSizeCap are folded below it (bytes 5 to 8 are rewritten) to keep runs short.
// Every run ends in success or a data error, and the steps write no boot record word but
// their own.
//
// roundtrip_fuzz (this file with ZARVOTH_ROUNDTRIP): the input chooses lc, lp, pb, the end
// marker and the recorded size, and the rest is data that the SDK encoder compresses; the
// loader's steps must decode it to exactly that data.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "boot_record.h"
#include "decompress.h"
#include "memory_map.h"
#include "payload_format.h"
#include "payload_header.h"
#include "platform.h"
#ifdef ZARVOTH_ROUNDTRIP
#include <vector>

#include "lzma_alone.h"
#endif

namespace {

using payload_format::kHeaderSize;
constexpr uint32_t kDecodeSizeCap = 1u << 20;
constexpr uint8_t kUnwritten = 0xa5;
constexpr uint32_t kUnsetWord = 0xdeadbeef;   // lc, lp and pb before the header step
constexpr uint8_t kCounterUnset = 0xd5;  // each byte of the counters before a refused run
constexpr uint32_t kCounterFill = 0xd5d5d5d5;

struct Regions {
    const uint8_t* payload_start = nullptr;
    const uint8_t* payload_end = nullptr;
    uint8_t* kernel_area = nullptr;
    uint32_t* workspace = nullptr;
};
Regions regions;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "decode_fuzz: %s\n", what);
    std::abort();
}

void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

// What the loader takes as the kernel's size: the size field's low half.
uint32_t size_field(const uint8_t* payload) { return static_cast<uint32_t>(payload_format::size_field(payload)); }

// The counters for lc + lp, exactly as many as the decoder needs. Kept from run to run, since
// the decoding sets every one before it reads any: fresh pages each time would cost more than
// the decoding.
uint32_t* workspace_for(uint32_t lc_plus_lp) {
    static std::unique_ptr<uint32_t[]> workspaces[13];
    std::unique_ptr<uint32_t[]>& workspace = workspaces[lc_plus_lp];
    if (!workspace) workspace.reset(new uint32_t[workspace_counters(lc_plus_lp, 0)]);
    return workspace.get();
}

struct Decoded {
    bool header_valid = false;
    DecompressResult result = DecompressResult::data_error;
    uint32_t kernel_size = 0;
    std::unique_ptr<uint8_t[]> kernel;  // kernel_size bytes, kUnwritten where not written
};

// Runs the two steps as boot_main does, on a payload of `size` bytes (at least the header),
// and checks what holds for any payload.
Decoded run_steps(const uint8_t* payload, size_t size) {
    Decoded out;
    const uint32_t size_in_header = size_field(payload);
    regions.payload_start = payload;
    regions.payload_end = payload + size;

    boot_record = BootRecord{};
    boot_record.lc = boot_record.lp = boot_record.pb = kUnsetWord;
    out.header_valid = read_payload_header();
    check(boot_record.payload_cursor == payload + kHeaderSize, "reader not at the coded data");
    check(boot_record.payload_left == size - kHeaderSize, "payload_left not the coded data's length");
    check(boot_record.kernel_size == size_in_header, "kernel_size not the size field's low half");
    if (!out.header_valid) {
        check(payload[0] >= payload_format::kPropertiesLimit, "valid properties byte refused");
        check(boot_record.lc == kUnsetWord && boot_record.lp == kUnsetWord && boot_record.pb == kUnsetWord,
              "lc, lp or pb written for a bad properties byte");
        return out;
    }
    check(payload[0] < payload_format::kPropertiesLimit, "bad properties byte accepted");
    check(boot_record.lc == payload_format::lc_of(payload[0]) && boot_record.lp == payload_format::lp_of(payload[0]) &&
              boot_record.pb == payload_format::pb_of(payload[0]),
          "properties byte split wrongly");

    out.kernel_size = size_in_header;
    const bool oversized = size_in_header > KERNEL_SIZE_MAX;
    const size_t kernel_bytes = oversized ? 0 : size_in_header;
    out.kernel.reset(new uint8_t[kernel_bytes]);
    std::memset(out.kernel.get(), kUnwritten, kernel_bytes);
    const uint32_t counters = workspace_counters(boot_record.lc, boot_record.lp);
    uint32_t* const workspace = workspace_for(boot_record.lc + boot_record.lp);
    if (oversized) std::memset(workspace, kCounterUnset, counters * sizeof(uint32_t));
    regions.kernel_area = out.kernel.get();
    regions.workspace = workspace;

    const BootRecord before = boot_record;
    out.result = decompress_kernel();
    check(out.result == DecompressResult::success || out.result == DecompressResult::data_error,
          "decoding ended in neither success nor data error");
    check(boot_record.payload_left == before.payload_left && boot_record.payload_cursor == before.payload_cursor &&
              boot_record.lc == before.lc && boot_record.lp == before.lp && boot_record.pb == before.pb &&
              boot_record.kernel_size == before.kernel_size && boot_record.kernel_address == before.kernel_address,
          "decoding wrote a boot record word other than workspace_base");

    if (oversized) {
        // Decoding would run over the loader itself: refused before any counter is set.
        check(out.result == DecompressResult::data_error, "size above the kernel area's limit decoded");
        // Every counter equals its neighbour and the first still holds the fill.
        check(workspace[0] == kCounterFill &&
                  std::memcmp(workspace, workspace + 1, (counters - 1) * sizeof(uint32_t)) == 0,
              "counter set for a refused size");
    } else {
        check(boot_record.workspace_base == workspace, "workspace_base not the workspace");
    }
    regions.kernel_area = nullptr;
    regions.workspace = nullptr;
    return out;
}

}  // namespace

const uint8_t* platform_payload_start() { return regions.payload_start; }
const uint8_t* platform_payload_end() { return regions.payload_end; }
uint8_t* platform_kernel_area() { return regions.kernel_area; }
uint32_t* platform_workspace() { return regions.workspace; }

#ifndef ZARVOTH_ROUNDTRIP

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The build never links a payload shorter than its header, and the header step does
    // not look for one.
    if (size < kHeaderSize) return 0;
    std::unique_ptr<uint8_t[]> payload(new uint8_t[size]);
    std::memcpy(payload.get(), data, size);
    const uint32_t field = size_field(payload.get());
    if (field > kDecodeSizeCap && field <= KERNEL_SIZE_MAX) {
        const uint32_t folded = field % (kDecodeSizeCap + 1);
        for (int i = 0; i < 4; i++) payload[payload_format::kSizeOffset + i] = static_cast<uint8_t>(folded >> (8 * i));
    }
    run_steps(payload.get(), size);
    return 0;
}

#else

// Input: byte 0 picks the properties byte (modulo 225), byte 1 the stream's form, the rest
// is the data.
//   byte 1 bits 0-1: 0 recorded size exact, no end marker; 1 exact, with an end marker;
//                    2 end marker and a recorded size larger than the data;
//                    3 recorded size smaller than the data (the decoder cuts there)
//   byte 1 bits 2-4: how far the recorded size is off, 1 + 37 * value bytes
//   byte 1 bits 5-7: dictionary size 4 KiB << value
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const unsigned properties = data[0] % payload_format::kPropertiesLimit;
    const unsigned form = data[1] & 3u;
    const uint32_t off_by = 1 + 37 * ((data[1] >> 2) & 7u);
    const uint8_t* content = data + 2;
    const size_t content_size = size - 2;

    LzmaAloneOptions options;
    options.lc = payload_format::lc_of(properties);
    options.lp = payload_format::lp_of(properties);
    options.pb = payload_format::pb_of(properties);
    options.dictionary_size = 4096u << (data[1] >> 5);
    options.end_marker = form == 1 || form == 2;
    uint32_t expected_size = static_cast<uint32_t>(content_size);
    if (form == 2) {
        options.size_field = content_size + off_by;
    } else if (form == 3) {
        if (content_size == 0) return 0;
        expected_size = content_size > off_by ? static_cast<uint32_t>(content_size - off_by) : 0;
        options.size_field = expected_size;
    }
    const std::vector<uint8_t> stream = lzma_alone_encode(content, content_size, options);

    std::unique_ptr<uint8_t[]> payload(new uint8_t[stream.size()]);
    std::memcpy(payload.get(), stream.data(), stream.size());
    const Decoded decoded = run_steps(payload.get(), stream.size());
    check(decoded.header_valid, "encoder's properties byte refused");
    check(decoded.result == DecompressResult::success, "encoder's stream not decoded");
    check(std::memcmp(decoded.kernel.get(), content, expected_size) == 0, "decoded bytes differ from the data");
    for (uint32_t i = expected_size; i < decoded.kernel_size; i++) {
        check(decoded.kernel[i] == kUnwritten, "written past the end marker");
    }
    return 0;
}

#endif
