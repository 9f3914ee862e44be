// Damaged payloads on the host: faults that fuzzing found, kept as plain cases. A size field
// above the kernel area's limit once let the decoder write on past the kernel area, over the
// loader, its payload, its stack and its counters; it must now end in the data error before
// anything is written, and the whole boot in the data-error report and the halt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "board_fake.h"
#include "boot_main.h"
#include "boot_record.h"
#include "decompress.h"
#include "lzma_alone.h"
#include "memory_map.h"
#include "payload_header.h"
#include "uart_fake.h"


// For readable failures (found by argument-dependent lookup, so next to the enum's scope).
std::ostream& operator<<(std::ostream& out, DecompressResult result) {
    return out << (result == DecompressResult::success ? "success" : "data_error");
}

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kUnwritten = 0xa5;
constexpr uint32_t kCounterUnset = 0x5eed5eed;
constexpr size_t kGuardBytes = 64;  // behind the kernel area, must stay kUnwritten

const Bytes kContent = {'d', 'a', 'm', 'a', 'g', 'e', 'd', ' ', 's', 'i', 'z', 'e', ' ',
                        'd', 'a', 'm', 'a', 'g', 'e', 'd', ' ', 's', 'i', 'z', 'e', '\n'};

std::string escape(const uint8_t* data, size_t size) {
    std::string text;
    for (size_t i = 0; i < size && i < 48; i++) {
        char hex[8];
        std::snprintf(hex, sizeof hex, data[i] >= 0x20 && data[i] < 0x7f ? "%c" : "\\x%02x", data[i]);
        text += hex;
    }
    return text + (size > 48 ? "..." : "");
}

// The kernel area from its first byte: `written`, then kUnwritten to its end and through the
// guard behind it. Prints both sides around the first difference otherwise.
::testing::AssertionResult area_holds(const Bytes& area, const Bytes& written) {
    Bytes expected(area.size(), kUnwritten);
    std::copy(written.begin(), written.end(), expected.begin());
    const auto diff = std::mismatch(expected.begin(), expected.end(), area.begin());
    if (diff.first == expected.end()) return ::testing::AssertionSuccess();
    const size_t at = static_cast<size_t>(diff.first - expected.begin());
    const size_t from = at > 8 ? at - 8 : 0;
    return ::testing::AssertionFailure()
           << "kernel area differs at byte " << at << " of " << area.size() << "\n  expected (from " << from
           << "): \"" << escape(expected.data() + from, expected.size() - from) << "\"\n  actual   (from " << from
           << "): \"" << escape(area.data() + from, area.size() - from) << "\"";
}

// A valid stream of kContent that ends in an end marker, with any value in the size field.
Bytes payload_with_size(uint64_t size_field) {
    LzmaAloneOptions options;
    options.end_marker = true;
    options.size_field = size_field;
    return lzma_alone_encode(kContent, options);
}

// The header step and the decoding step over `payload`, with a kernel area of kernel_size
// bytes (none when that is above the limit) plus a guard, and counters for the header's lc
// and lp, all filled beforehand.
struct Steps {
    Bytes payload;
    Bytes area;
    std::vector<uint32_t> counters;
    DecompressResult result = DecompressResult::success;

    explicit Steps(Bytes bytes) : payload(std::move(bytes)) {
        board_fake_reset();
        boot_record = BootRecord{};
        board_fake.payload_start = payload.data();
        board_fake.payload_end = payload.data() + payload.size();
        EXPECT_TRUE(read_payload_header());
        const uint32_t size = boot_record.kernel_size;
        area.assign((size <= KERNEL_SIZE_MAX ? size : 0) + kGuardBytes, kUnwritten);
        counters.assign(workspace_counters(boot_record.lc, boot_record.lp), kCounterUnset);
        board_fake.kernel_area = area.data();
        board_fake.workspace = counters.data();
        result = decompress_kernel();
    }

    bool counters_untouched() const {
        return std::all_of(counters.begin(), counters.end(), [](uint32_t c) { return c == kCounterUnset; });
    }
};

struct SizeCase {
    const char* name;
    uint64_t size_field;
    DecompressResult result;
    size_t written;  // bytes of kContent in the kernel area afterwards
};

const SizeCase kSizeCases[] = {
    // Above the limit: refused before the workspace address, a counter or a byte is stored.
    {"one above the limit", KERNEL_SIZE_MAX + 1ull, DecompressResult::data_error, 0},
    {"top bit", 0x80000000ull, DecompressResult::data_error, 0},
    {"all ones, the unknown-size form", ~0ull, DecompressResult::data_error, 0},
    {"low half above, high half zero", 0x00000000ffffff00ull, DecompressResult::data_error, 0},
    // At or below it: decoded as before. The high half is never looked at.
    {"exactly the limit", KERNEL_SIZE_MAX, DecompressResult::success, kContent.size()},
    {"limit in the low half, high half set", 0xffffffff00000000ull | KERNEL_SIZE_MAX, DecompressResult::success,
     kContent.size()},
    {"zero", 0, DecompressResult::success, 0},
    {"larger than the content", kContent.size() + 1, DecompressResult::success, kContent.size()},
};

TEST(KernelSizeLimit, DecoderRefusesSizesAboveTheKernelArea) {
    for (const SizeCase& c : kSizeCases) {
        SCOPED_TRACE(c.name);
        const Steps steps(payload_with_size(c.size_field));
        EXPECT_EQ(steps.result, c.result);
        EXPECT_TRUE(area_holds(steps.area, Bytes(kContent.begin(), kContent.begin() + c.written)));
        if (c.result == DecompressResult::data_error) {
            EXPECT_TRUE(steps.counters_untouched());
            EXPECT_EQ(boot_record.workspace_base, nullptr);
        } else {
            EXPECT_EQ(boot_record.workspace_base, steps.counters.data());
        }
    }
}

// The whole sequence: the existing data-error report and halt, with no new message, no
// write-back and no hand-over.
TEST(KernelSizeLimit, BootReportsADataErrorAndHalts) {
    // After the banner (its second line is the maker's notice, tested elsewhere).
    const std::string title = "\n\r\n\rZarvoth kernel loader for AR7XXX/AR9XXX\n\r";
    const std::string after_banner = "Decompressing kernel... failed, data error!\n\r\n\rSystem halted!\n\r";
    {
        // One byte above the limit: were it let through, the write-back would still end.
        const Bytes payload = payload_with_size(KERNEL_SIZE_MAX + 1ull);
        Bytes area(kGuardBytes, kUnwritten);
        std::vector<uint32_t> counters(workspace_counters(1, 2), kCounterUnset);
        board_fake_reset();
        uart_fake_reset();
        boot_record = BootRecord{};
        board_fake.payload_start = payload.data();
        board_fake.payload_end = payload.data() + payload.size();
        board_fake.kernel_area = area.data();
        board_fake.workspace = counters.data();

        bool halted = false;
        try {
            boot_main(1, 2, 3, 4);
        } catch (const Halted&) {
            halted = true;
        } catch (const KernelEntered&) {
        }
        EXPECT_TRUE(halted);
        const std::string line = uart_fake.line();
        const size_t notice_end = line.find("\n\r", title.size());
        ASSERT_EQ(line.compare(0, title.size(), title), 0) << line;
        ASSERT_NE(notice_end, std::string::npos) << line;
        const std::string tail = line.substr(notice_end + 2);
        EXPECT_EQ(tail, after_banner) << "lengths " << tail.size() << " and " << after_banner.size();
        EXPECT_TRUE(board_fake.writeback_lines.empty());
        EXPECT_TRUE(area_holds(area, {}));
    }
}

}  // namespace
