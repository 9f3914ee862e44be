// The decoding step over streams made by the LZMA SDK encoder: properties, end markers and
// kernel sizes that differ from the content, the start bytes, and every truncation point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "LzmaDec.h"
#include "decode_harness.h"
#include "lzma_alone.h"
#include "memory_map.h"

namespace {

struct Properties {
    unsigned lc, lp, pb;
};

// Payload for `kernel`, with the size field set to `size_field`.
Bytes pack(const Bytes& kernel, Properties p, bool end_marker, uint64_t size_field, uint32_t dictionary = 1u << 16) {
    LzmaAloneOptions options;
    options.lc = p.lc;
    options.lp = p.lp;
    options.pb = p.pb;
    options.dictionary_size = dictionary;
    options.end_marker = end_marker;
    options.size_field = size_field;
    return lzma_alone_encode(kernel, options);
}

Bytes prefix(const Bytes& bytes, size_t n) { return Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n)); }

TEST(DecodeSdkStreams, PropertiesEndMarkerAndKernelSize) {
    const Properties kProperties[] = {{0, 0, 0}, {3, 0, 2}, {1, 2, 2}, {0, 4, 4}, {8, 0, 1}, {4, 4, 0}, {8, 4, 4}};
    const Bytes content = sample_kernel(48 * 1024, 7);
    const size_t n = content.size();

    struct SizeCase {
        const char* name;
        size_t kernel_size;
        DecompressResult without_marker, with_marker;
        size_t written;  // bytes of the content that end up in the kernel area
    };
    const SizeCase kSizes[] = {
        {"kernel_size equal to the content", n, DecompressResult::success, DecompressResult::success, n},
        {"kernel_size smaller: cut there", n - 777, DecompressResult::success, DecompressResult::success, n - 777},
        {"kernel_size 1", 1, DecompressResult::success, DecompressResult::success, 1},
        // Without a marker the decoder goes on past the content and runs out of input.
        {"kernel_size larger", n + 4096, DecompressResult::data_error, DecompressResult::success, n},
    };

    for (const Properties& p : kProperties) {
        for (const bool end_marker : {false, true}) {
            for (const SizeCase& size : kSizes) {
                SCOPED_TRACE(::testing::Message() << "lc " << p.lc << " lp " << p.lp << " pb " << p.pb
                                                  << (end_marker ? ", end marker, " : ", no end marker, ")
                                                  << size.name);
                DecodeHarness steps(pack(content, p, end_marker, size.kernel_size));
                const DecompressResult expected = end_marker ? size.with_marker : size.without_marker;
                ASSERT_STREQ(result_name(steps.run()), result_name(expected));
                if (expected == DecompressResult::success) {
                    EXPECT_TRUE(bytes_equal(steps.area_with(prefix(content, size.written)), steps.kernel()));
                } else {
                    EXPECT_TRUE(bytes_equal(prefix(content, size.written), prefix(steps.kernel(), size.written)));
                }
            }
        }
    }
}

// The size field of a stream that ends in an end marker. Above the kernel area's limit the
// decoder would run on over the loader, its payload, its stack and its counters: refused
// before workspace_base, a counter or a byte is stored. At or below it, decoded; the high
// half is never looked at.
TEST(DecodeSdkStreams, KernelSizeField) {
    const Bytes content = sample_kernel(26, 5);
    const struct {
        const char* name;
        uint64_t size_field;
        DecompressResult result;
        size_t written;  // bytes of the content in the kernel area afterwards
    } kRows[] = {
        {"one above the limit", KERNEL_SIZE_MAX + 1ull, DecompressResult::data_error, 0},
        {"top bit", 0x80000000ull, DecompressResult::data_error, 0},
        {"all ones, the unknown-size form", ~0ull, DecompressResult::data_error, 0},
        {"low half above, high half zero", 0x00000000ffffff00ull, DecompressResult::data_error, 0},
        {"exactly the limit", KERNEL_SIZE_MAX, DecompressResult::success, content.size()},
        {"limit in the low half, high half set", 0xffffffff00000000ull | KERNEL_SIZE_MAX, DecompressResult::success,
         content.size()},
        {"zero", 0, DecompressResult::success, 0},
        {"larger than the content", content.size() + 1, DecompressResult::success, content.size()},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        DecodeHarness steps(pack(content, {1, 2, 2}, true, row.size_field));
        EXPECT_STREQ(result_name(steps.run()), result_name(row.result));
        EXPECT_TRUE(bytes_equal(steps.area_with(prefix(content, row.written)), steps.kernel()));
    }
}

TEST(DecodeSdkStreams, KernelSizeZeroSetsEveryCounterAndWritesNothing) {
    // lc 8 with lp 4 is the largest workspace the header admits: 3,147,574 counters.
    const Properties kProperties[] = {{0, 0, 0}, {1, 2, 2}, {8, 4, 0}};
    const size_t kCounters[] = {2614, 7990, 3147574};
    const Bytes content = sample_kernel(4096, 11);
    for (size_t i = 0; i < 3; i++) {
        const Properties& p = kProperties[i];
        SCOPED_TRACE(::testing::Message() << "lc " << p.lc << " lp " << p.lp);
        DecodeHarness steps(pack(content, p, false, 0));
        ASSERT_STREQ(result_name(steps.run()), "success");
        ASSERT_EQ(steps.counter_count(), kCounters[i]);
        const uint32_t* counters = steps.counters();
        const size_t not_half = static_cast<size_t>(
            std::count_if(counters, counters + steps.counter_count(), [](uint32_t c) { return c != 1024; }));
        EXPECT_EQ(not_half, 0u) << "counters not set to 1024";
    }
}

TEST(DecodeSdkStreams, FewerThanFiveStartBytes) {
    // The header, then 0 to 5 range-coder bytes of a real stream.
    const Bytes content = sample_kernel(1000, 3);
    const Bytes full = pack(content, {3, 0, 2}, false, content.size());
    const Bytes empty_kernel = pack(content, {3, 0, 2}, false, 0);
    for (size_t coded = 0; coded <= 5; coded++) {
        SCOPED_TRACE(::testing::Message() << coded << " range-coder bytes");
        DecodeHarness steps(prefix(full, 13 + coded));
        EXPECT_STREQ(result_name(steps.run()), "data_error");
        if (coded < 5) {
            EXPECT_TRUE(bytes_equal(steps.area_with({}), steps.kernel())) << "nothing may be written";
        }

        // With kernel_size 0 the five start bytes are all that is needed.
        DecodeHarness empty(prefix(empty_kernel, 13 + coded));
        EXPECT_STREQ(result_name(empty.run()), coded == 5 ? "success" : "data_error");
    }
}

TEST(DecodeSdkStreams, FirstRangeCoderByteIsNotExamined) {
    const Bytes content = sample_kernel(20000, 9);
    for (const bool end_marker : {false, true}) {
        const Bytes payload = pack(content, {1, 2, 2}, end_marker, content.size());
        ASSERT_EQ(payload[13], 0) << "the encoder writes 0 there";
        for (const uint8_t first : {uint8_t{0x00}, uint8_t{0x55}, uint8_t{0xff}}) {
            SCOPED_TRACE(::testing::Message() << (end_marker ? "end marker" : "no end marker") << ", first byte "
                                              << unsigned{first});
            Bytes changed = payload;
            changed[13] = first;
            DecodeHarness steps(changed);
            ASSERT_STREQ(result_name(steps.run()), "success");
            EXPECT_TRUE(bytes_equal(content, steps.kernel()));
        }
    }
}

TEST(DecodeSdkStreams, HeaderDictionarySizePlaysNoPart) {
    // The stream reaches back up to 48 KiB; headers that claim far less, or nothing, or 4 GiB.
    const Bytes content = sample_kernel(48 * 1024, 21);
    const Bytes payload = pack(content, {3, 0, 2}, true, content.size());
    for (const uint32_t dictionary : {0u, 1u, 4096u, 0xffffffffu}) {
        SCOPED_TRACE(::testing::Message() << "dictionary size " << dictionary);
        Bytes changed = payload;
        for (int i = 0; i < 4; i++) changed[1 + i] = static_cast<uint8_t>(dictionary >> (8 * i));
        DecodeHarness steps(changed);
        ASSERT_STREQ(result_name(steps.run()), "success");
        EXPECT_TRUE(bytes_equal(content, steps.kernel()));
    }
}

TEST(DecodeSdkStreams, EveryTruncationPoint) {
    // The encoder writes exactly the bytes a decoder takes up to the stream's last symbol,
    // the one for the final range test included, so every shorter input is a data error and
    // only the whole stream succeeds. With an end marker the kernel size is set beyond the
    // content, so that the marker is decoded. Nothing past the input is read: the payload
    // ends at an inaccessible page.
    const Bytes content = sample_kernel(700, 13);
    for (const Properties& p : {Properties{1, 2, 2}, Properties{0, 0, 0}}) {
        for (const bool end_marker : {false, true}) {
            const Bytes payload = pack(content, p, end_marker, content.size() + (end_marker ? 100 : 0));
            const size_t coded = payload.size() - 13;
            for (size_t length = 0; length <= coded; length++) {
                SCOPED_TRACE(::testing::Message() << "lc " << p.lc << (end_marker ? ", end marker, " : ", ")
                                                  << length << " of " << coded << " range-coded bytes");
                DecodeHarness steps(prefix(payload, 13 + length));
                const bool whole = length == coded;
                ASSERT_STREQ(result_name(steps.run()), whole ? "success" : "data_error");
                if (whole) {
                    EXPECT_TRUE(bytes_equal(steps.area_with(content), steps.kernel()));
                }
            }
        }
    }
}

}  // namespace
