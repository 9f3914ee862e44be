// Shared pieces of the decoding tests (see decode_harness.h).
#include "decode_harness.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "board_fake.h"
#include "boot_record.h"
#include "memory_map.h"
#include "payload_format.h"
#include "payload_header.h"

namespace {

constexpr size_t kGuardBytes = 64;
// Counts uint32_t words, not bytes, so this guard is also 64 bytes long.
constexpr size_t kGuardWords = 16;

}  // namespace

Bytes alone_header(unsigned lc, unsigned lp, unsigned pb, uint64_t size, uint32_t dictionary) {
    Bytes header(payload_format::kHeaderSize);
    payload_format::write_header(header.data(), payload_format::properties_byte(lc, lp, pb), dictionary, size);
    return header;
}

Bytes sample_kernel(size_t size, uint32_t seed) {
    static const char* const kWords[] = {"kernel ", "loader ", "lzma ", "0x80060000 ", "mips32r2 ",
                                         "cache ",  "\n",      "\t",    "boot ",       "decode "};
    // The xorshift state must not be zero, or it would stay zero; setting the low bit ensures
    // that. Seeds 6 and 7 therefore give the same sample.
    uint32_t x = seed | 1;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    Bytes out;
    uint32_t last_distance = 1;
    while (out.size() < size) {
        // 0 to 2 gives raw bytes, 3 to 5 a word, 6 and 7 a repeat from anywhere back, 8 one from
        // at most 16 bytes back, 9 the last distance. A repeat drawn while the output is empty
        // adds nothing and the loop draws again.
        const uint32_t pick = next() % 10;
        if (pick < 3) {  // a short run of arbitrary bytes
            for (uint32_t n = 1 + next() % 8; n > 0; n--) out.push_back(static_cast<uint8_t>(next()));
        } else if (pick < 6) {
            for (const char* w = kWords[next() % 10]; *w; w++) out.push_back(static_cast<uint8_t>(*w));
        } else if (!out.empty()) {  // a repeat: anywhere back, near by, or the last distance again
            uint32_t distance = pick == 9 ? last_distance
                                : pick == 8 ? 1 + next() % static_cast<uint32_t>(std::min<size_t>(out.size(), 16))
                                            : 1 + next() % static_cast<uint32_t>(out.size());
            distance = std::min<uint32_t>(distance, static_cast<uint32_t>(out.size()));
            last_distance = distance;
            // The index is taken anew for each byte, so a repeat may overlap itself: after "ab",
            // distance 2 and length 5 append "ababa".
            for (uint32_t n = 2 + next() % 300; n > 0; n--) out.push_back(out[out.size() - distance]);
        }
    }
    // The last piece can overshoot the requested size; the excess is cut here.
    out.resize(size);
    return out;
}

PageGuardedBytes::PageGuardedBytes(const Bytes& bytes) : size_(bytes.size()) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages. With 4096-byte pages, 5000 bytes take 2 data pages plus the guard
    // page, and the data starts at offset 8192 - 5000 = 3192.
    const size_t data_pages = (size_ + page - 1) / page;
    mapping_size_ = (data_pages + 1) * page;
    void* mapping = mmap(nullptr, mapping_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::runtime_error("mmap failed");
    mapping_ = static_cast<uint8_t*>(mapping);
    if (mprotect(mapping_ + data_pages * page, page, PROT_NONE) != 0) throw std::runtime_error("mprotect failed");
    data_ = mapping_ + data_pages * page - size_;
    // For empty input data_ is the guard page itself, so nothing may be copied there.
    if (size_ > 0) std::memcpy(data_, bytes.data(), size_);
}

PageGuardedBytes::~PageGuardedBytes() { munmap(mapping_, mapping_size_); }

DecodeHarness::DecodeHarness(const Bytes& payload) : payload_(payload) {}

// run() leaves pointers to this object's buffers in the board fake, so it is reset before the
// members are destroyed.
DecodeHarness::~DecodeHarness() { board_fake_reset(); }

DecompressResult DecodeHarness::run() {
    board_fake_reset();
    boot_record = BootRecord{};
    board_fake.payload_start = payload_.begin();
    board_fake.payload_end = payload_.end();
    // Must come before the regions are sized: kernel_size, lc and lp are read from the boot record
    // it fills.
    if (!read_payload_header()) {
        ADD_FAILURE() << "properties byte refused";
        return DecompressResult::data_error;
    }

    const bool refused_size = boot_record.kernel_size > KERNEL_SIZE_MAX;
    // A refused size such as 0xffffffff is not allocated; kernel_ is then just the guard.
    area_size_ = refused_size ? 0 : boot_record.kernel_size;
    kernel_.assign(area_size_ + kGuardBytes, kUnwritten);
    counter_count_ = workspace_counters(boot_record.lc, boot_record.lp);
    workspace_.assign(counter_count_ + kGuardWords, kCounterGuard);
    // Taken after both assign() calls, which may move the buffers.
    board_fake.kernel_area = kernel_.data();
    board_fake.workspace = workspace_.data();

    const DecompressResult result = decompress_kernel();

    EXPECT_TRUE(std::all_of(kernel_.begin() + static_cast<ptrdiff_t>(area_size_), kernel_.end(),
                            [](uint8_t b) { return b == kUnwritten; }))
        << "bytes written behind the kernel area";
    // After a refusal the check covers the counters too, not just the guard words.
    const size_t untouched_from = refused_size ? 0 : counter_count_;
    EXPECT_TRUE(std::all_of(workspace_.begin() + static_cast<ptrdiff_t>(untouched_from), workspace_.end(),
                            [](uint32_t w) { return w == kCounterGuard; }))
        << (refused_size ? "counters set for a refused kernel size" : "words written behind the workspace");
    EXPECT_EQ(boot_record.workspace_base, refused_size ? nullptr : workspace_.data());
    return result;
}

Bytes DecodeHarness::kernel() const {
    return Bytes(kernel_.begin(), kernel_.begin() + static_cast<ptrdiff_t>(area_size_));
}

// Also cuts `written` when it is longer than the area, so a refused size gives an empty result.
Bytes DecodeHarness::area_with(const Bytes& written) const {
    Bytes area = written;
    area.resize(area_size_, kUnwritten);
    return area;
}
