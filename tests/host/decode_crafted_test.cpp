// The decoding step over crafted streams: the data errors that no encoder produces, distances
// at the edge of the output, end markers, the cut at kernel_size, and every truncation point
// against the writer's count of the bytes a decoder needs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "LzmaDec.h"
#include "decode_harness.h"
#include "decode_symbols.h"

namespace {

struct Properties {
    unsigned lc, lp, pb;
};
constexpr Properties kDefault = {3, 0, 2};

Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Header for kernel_size, then the coded symbols and the tail behind them.
Bytes crafted_payload(Properties p, uint32_t kernel_size, const LzmaSymbols& symbols, const LzmaSymbols& tail = {},
                      uint32_t code_left = 0, size_t* needed = nullptr) {
    LzmaSymbolWriter writer(p.lc, p.lp, p.pb);
    write_symbols(writer, symbols);
    if (needed != nullptr) *needed = writer.bytes_needed();
    write_symbols(writer, tail);
    Bytes payload = alone_header(p.lc, p.lp, p.pb, kernel_size);
    const Bytes coded = writer.finish(code_left);
    payload.insert(payload.end(), coded.begin(), coded.end());
    return payload;
}

TEST(DecodeCrafted, Outcomes) {
    const std::string far(300, 'q');
    struct Row {
        const char* name;
        Properties p;
        uint32_t kernel_size;
        LzmaSymbols symbols;
        LzmaSymbols tail;  // behind the symbols; must never be decoded
        uint32_t code_left;
        DecompressResult result;
        Bytes written;  // the kernel area's bytes; the rest stays unwritten
    };
    const auto error = DecompressResult::data_error;
    const auto success = DecompressResult::success;
    const Row kRows[] = {
        // Nothing before the output's first byte can be copied.
        {"match at position 0", kDefault, 8, {Match(2, 1)}, {}, 0, error, {}},
        {"far match at position 0", kDefault, 300, {Match(273, 100000)}, {}, 0, error, {}},
        {"long rep 0 at position 0", kDefault, 8, {LongRep(0, 2)}, {}, 0, error, {}},
        {"long rep 3 at position 0", kDefault, 8, {LongRep(3, 5)}, {}, 0, error, {}},
        {"short rep at position 0", kDefault, 8, {ShortRep()}, {}, 0, error, {}},
        {"short rep at position 0, lc 8 lp 4", {8, 4, 4}, 8, {ShortRep()}, {}, 0, error, {}},
        {"distance one past the output", kDefault, 8, Text("ab") + LzmaSymbols{Match(3, 3)}, {}, 0, error, B("ab")},
        {"far distance past the output", kDefault, 400, Text(far) + LzmaSymbols{Match(2, 5000)}, {}, 0, error, B(far)},

        // Every distance up to the output position is allowed.
        {"distance equal to the output", kDefault, 5, Text("ab") + LzmaSymbols{Match(3, 2)}, {}, 0, success,
         B("ababa")},
        {"far distance equal to the output", kDefault, 302, Text(far) + LzmaSymbols{Match(2, 300)}, {}, 0, success,
         B(far + "qq")},
        {"'a' then a match of distance 1, length 5", kDefault, 6, Text("a") + LzmaSymbols{Match(5, 1)}, {}, 0, success,
         B("aaaaaa")},
        {"long rep at the initial distance 1", kDefault, 5, Text("x") + LzmaSymbols{LongRep(2, 4)}, {}, 0, success,
         B("xxxxx")},
        {"short rep after a literal", kDefault, 2, Text("x") + LzmaSymbols{ShortRep()}, {}, 0, success, B("xx")},

        // An end marker ends the output early; what follows it is not decoded.
        {"end marker first", kDefault, 8, {EndMarker()}, {}, 0, success, {}},
        {"end marker after the content", kDefault, 32, Text("abc") + LzmaSymbols{Match(4, 3), EndMarker()},
         LzmaSymbols{ShortRep()}, 0, success, B("abcabca")},
        {"end marker, code word left", kDefault, 32, Text("abc") + LzmaSymbols{Match(4, 3), EndMarker()}, {}, 0xabcdef,
         success, B("abcabca")},
        {"end marker of length 273, code word left", {0, 4, 4}, 32, Text("z") + LzmaSymbols{EndMarker(273)}, {}, 1,
         success, B("z")},

        // At kernel_size decoding stops, a match crossing it cut there.
        {"kernel_size reached before an end marker", kDefault, 2, Text("ab"), LzmaSymbols{EndMarker()}, 0, success,
         B("ab")},
        {"match cut at kernel_size", kDefault, 5, Text("a") + LzmaSymbols{Match(10, 1)}, {}, 0, success, B("aaaaa")},
        {"bad symbols behind kernel_size", kDefault, 5, Text("a") + LzmaSymbols{Match(10, 1)},
         LzmaSymbols{Match(2, 5000), ShortRep()}, 0, success, B("aaaaa")},
        {"kernel_size 0, bad first symbol", kDefault, 0, {}, LzmaSymbols{ShortRep()}, 0, success, {}},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        DecodeHarness steps(crafted_payload(row.p, row.kernel_size, row.symbols, row.tail, row.code_left));
        ASSERT_STREQ(result_name(steps.run()), result_name(row.result));
        EXPECT_TRUE(bytes_equal(steps.area_with(row.written), steps.kernel()));
    }
}

TEST(DecodeCrafted, EndMarkerWithCodeWordLeftIsRefusedByTheSdkAlone) {
    // Shows that the code-word rows above reach the path where LzmaDec itself objects.
    void* (*alloc)(void*, size_t) = [](void*, size_t size) { return std::malloc(size); };
    void (*release)(void*, void*) = [](void*, void* address) { std::free(address); };
    ISzAlloc sdk_alloc = {alloc, release};

    const Bytes payload = crafted_payload(kDefault, 32, Text("abc") + LzmaSymbols{Match(4, 3), EndMarker()}, {}, 0xabcdef);
    Bytes out(32);
    SizeT out_size = out.size();
    SizeT in_size = payload.size() - 13;
    ELzmaStatus status;
    EXPECT_EQ(LzmaDecode(out.data(), &out_size, payload.data() + 13, &in_size, payload.data(), LZMA_PROPS_SIZE,
                         LZMA_FINISH_ANY, &status, &sdk_alloc),
              SZ_ERROR_DATA);
    EXPECT_EQ(out_size, 7u);
}

TEST(DecodeCrafted, EveryTruncationPointAgainstTheFinalRangeTest) {
    // A decoder takes the five start bytes and one byte per range shift; a shift after the
    // last bit is the final range test's byte. So an input of `needed` bytes or more
    // succeeds and anything shorter is a data error, whether the missing byte belongs to a
    // bit or only to the final range test. The payload ends at an inaccessible page.
    struct Row {
        const char* name;
        Properties p;
        uint32_t kernel_size;
        LzmaSymbols symbols;
        LzmaSymbols tail;
        bool last_byte_for_range_test;  // as the writer reports it: which case the row covers
    };
    const std::string text = "Zarvoth kernel loader: decoding into the kernel area, dictionary and output at once.";
    const Row kRows[] = {
        {"one literal", kDefault, 1, Text("a"), {}, true},
        {"two literals", kDefault, 2, Text("ab"), {}, false},
        {"short reps", kDefault, 3, Text("x") + LzmaSymbols{ShortRep(), ShortRep()}, {}, true},
        {"end marker", kDefault, 64, Text("abc") + LzmaSymbols{Match(4, 3), EndMarker()}, {}, true},
        {"end marker first", kDefault, 64, {EndMarker()}, {}, false},
        {"match cut at kernel_size", kDefault, 5, Text("a") + LzmaSymbols{Match(10, 1)}, Text("tail"), false},
        {"long stream", {1, 2, 2}, static_cast<uint32_t>(2 * text.size() + 60),
         Text(text) + LzmaSymbols{Match(40, 30), LongRep(0, 20)} + Text(text), {}, false},
    };
    bool covered[2] = {};
    for (const Row& row : kRows) {
        LzmaSymbolWriter probe(row.p.lc, row.p.lp, row.p.pb);
        write_symbols(probe, row.symbols);
        ASSERT_EQ(probe.last_byte_for_range_test(), row.last_byte_for_range_test) << row.name;
        covered[row.last_byte_for_range_test] = true;
        Bytes expected = probe.output();
        expected.resize(std::min<size_t>(expected.size(), row.kernel_size));

        size_t needed = 0;
        const Bytes payload = crafted_payload(row.p, row.kernel_size, row.symbols, row.tail, 0, &needed);
        const size_t coded = payload.size() - 13;
        ASSERT_LE(needed, coded);
        for (size_t length = 0; length <= coded; length++) {
            SCOPED_TRACE(::testing::Message() << row.name << ": " << length << " range-coded bytes, " << needed
                                              << " needed");
            DecodeHarness steps(Bytes(payload.begin(), payload.begin() + static_cast<ptrdiff_t>(13 + length)));
            const bool enough = length >= needed;
            ASSERT_STREQ(result_name(steps.run()), enough ? "success" : "data_error");
            if (enough) {
                EXPECT_TRUE(bytes_equal(steps.area_with(expected), steps.kernel()));
            }
        }
    }
    EXPECT_TRUE(covered[0] && covered[1]) << "rows must cover both ends of the final range test";
}

}  // namespace
