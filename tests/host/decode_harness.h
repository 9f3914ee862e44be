// Shared pieces of the decoding tests: the board fake's regions as host buffers with guards
// behind them, LZMA-alone headers and sample kernels.
#ifndef ZARVOTH_TESTS_DECODE_HARNESS_H
#define ZARVOTH_TESTS_DECODE_HARNESS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decompress.h"
#include "show.h"

using Bytes = std::vector<uint8_t>;
using show::bytes_equal;

constexpr uint8_t kUnwritten = 0xa5;            // kernel area bytes before decoding
constexpr uint32_t kCounterGuard = 0x5eed5eed;  // the workspace's words before decoding

inline const char* result_name(DecompressResult result) {
    return result == DecompressResult::success ? "success" : "data_error";
}

// 13-byte LZMA-alone header: properties byte for lc/lp/pb, dictionary size, 64-bit size.
Bytes alone_header(unsigned lc, unsigned lp, unsigned pb, uint64_t size, uint32_t dictionary = 1u << 23);

// A deterministic kernel-like sample: literal runs, text, near and far repeats.
Bytes sample_kernel(size_t size, uint32_t seed);

// A copy of some bytes that ends right in front of an inaccessible page, so that reading one
// byte past the end faults.
class PageGuardedBytes {
public:
    explicit PageGuardedBytes(const Bytes& bytes);
    ~PageGuardedBytes();
    PageGuardedBytes(const PageGuardedBytes&) = delete;
    PageGuardedBytes& operator=(const PageGuardedBytes&) = delete;
    const uint8_t* begin() const { return data_; }
    const uint8_t* end() const { return data_ + size_; }

private:
    uint8_t* mapping_ = nullptr;
    size_t mapping_size_ = 0;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// The loader's view of one payload: the board fake's payload region over `payload`, ending
// at a page guard; a kernel area of exactly kernel_size bytes filled with kUnwritten and a
// workspace of exactly the counters lc and lp need, filled with kCounterGuard, each followed
// by a guard that must survive the run. A kernel_size above KERNEL_SIZE_MAX gets no kernel
// area at all: the decoding step must refuse it before it stores anything.
class DecodeHarness {
public:
    explicit DecodeHarness(const Bytes& payload);
    ~DecodeHarness();

    // read_payload_header(), then, when it returns true, decompress_kernel() over fresh
    // regions. Reports any write into a guard as a test failure, and for a refused size any
    // store at all (workspace_base or a counter).
    DecompressResult run();

    // The kernel area after the run, kernel_size bytes (none for a refused size).
    Bytes kernel() const;
    // `written` followed by kUnwritten up to the area's end: the area when just those bytes
    // were written.
    Bytes area_with(const Bytes& written) const;
    // The workspace's counters after the run.
    const uint32_t* counters() const { return workspace_.data(); }
    size_t counter_count() const { return counter_count_; }

private:
    PageGuardedBytes payload_;
    Bytes kernel_;
    std::vector<uint32_t> workspace_;
    size_t area_size_ = 0;
    size_t counter_count_ = 0;
};

#endif
