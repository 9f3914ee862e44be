// The symbol writer against the SDK's own one-call decoder: its streams must decode to the
// bytes its symbols stand for, taking exactly the input bytes the writer says a decoder
// needs. Only then do the crafted cases of the decoding tests mean what they say.
#include <gtest/gtest.h>

#include <cstdlib>

#include "LzmaDec.h"
#include "decode_harness.h"
#include "decode_symbols.h"

namespace {

void* sdk_alloc(void*, size_t size) { return std::malloc(size); }
void sdk_free(void*, void* address) { std::free(address); }
ISzAlloc g_alloc = {sdk_alloc, sdk_free};

struct Properties {
    unsigned lc, lp, pb;
};

// Decodes `symbols` with LzmaDecode and checks output, status and input taken.
void expect_sdk_decodes(const LzmaSymbols& symbols, Properties p) {
    LzmaSymbolWriter writer(p.lc, p.lp, p.pb);
    write_symbols(writer, symbols);
    const size_t needed = writer.bytes_needed();
    const Bytes coded = writer.finish();
    const Bytes& expected = writer.output();
    const bool end_marker = !symbols.empty() && symbols.back().kind == LzmaSymbol::kEndMarker;

    // 16 MiB of dictionary in the properties: the SDK bounds distances by it.
    const Bytes header = alone_header(p.lc, p.lp, p.pb, 0, 1u << 24);
    Bytes out(expected.size() + (end_marker ? 64 : 0), kUnwritten);
    SizeT out_size = out.size();
    SizeT in_size = coded.size();
    ELzmaStatus status;
    const SRes result = LzmaDecode(out.data(), &out_size, coded.data(), &in_size, header.data(), LZMA_PROPS_SIZE,
                                   LZMA_FINISH_ANY, &status, &g_alloc);
    ASSERT_EQ(result, SZ_OK);
    if (end_marker) {
        EXPECT_EQ(status, LZMA_STATUS_FINISHED_WITH_MARK);
    }
    out.resize(out_size);
    EXPECT_TRUE(bytes_equal(expected, out));
    EXPECT_EQ(in_size, needed) << "input bytes taken";
    EXPECT_EQ(coded.size(), needed) << "the flush writes exactly what a decoder takes";
}

const Properties kProperties[] = {{3, 0, 2}, {0, 0, 0}, {8, 4, 4}, {2, 3, 1}, {0, 4, 4}};

TEST(SymbolWriter, NamedSymbolsDecodeWithTheSdk) {
    const LzmaSymbols far = Text(std::string(300, 'q'));
    struct Row {
        const char* name;
        LzmaSymbols symbols;
    };
    const Row kRows[] = {
        {"literals", Text("Zarvoth \x01\xff\x80")},
        // a literal right after a match is coded against the byte at rep0
        {"literal after a match", Text("abcd") + LzmaSymbols{Match(2, 4), Lit('x'), Lit('c')}},
        // distance slots 0 to 3, 4 to 13 (reverse tree), 14 up (direct bits and align tree)
        {"short distances", Text("abcdef") + LzmaSymbols{Match(2, 1), Match(3, 2), Match(2, 3), Match(2, 4)}},
        {"middle distances", Text("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ") +
                                 LzmaSymbols{Match(2, 5), Match(4, 7), Match(5, 33), Match(2, 64), Match(3, 75)}},
        {"far distances", far + LzmaSymbols{Match(2, 128), Match(7, 129), Match(2, 300), Match(3, 200)}},
        // lengths from the low, middle and high trees
        {"lengths", Text("xy") + LzmaSymbols{Match(9, 2), Match(10, 1), Match(17, 3), Match(18, 5), Match(273, 1)}},
        {"long reps", Text("abcdefgh") + LzmaSymbols{Match(2, 3), Match(2, 5), Match(2, 7), Match(2, 8), LongRep(0, 3),
                                                 LongRep(1, 2), LongRep(2, 4), LongRep(3, 5), LongRep(3, 273)}},
        {"short reps", Text("ab") + LzmaSymbols{ShortRep(), Match(2, 2), ShortRep(), ShortRep(), Lit('c'), ShortRep()}},
        {"end marker", Text("abc") + LzmaSymbols{Match(4, 3), EndMarker()}},
        {"end marker first", {EndMarker()}},
        {"end marker of length 273", Text("a") + LzmaSymbols{EndMarker(273)}},
    };
    for (const Properties& p : kProperties) {
        for (const Row& row : kRows) {
            SCOPED_TRACE(::testing::Message() << row.name << ", lc " << p.lc << " lp " << p.lp << " pb " << p.pb);
            expect_sdk_decodes(row.symbols, p);
        }
    }
}

TEST(SymbolWriter, ThousandsOfRandomSymbolsDecodeWithTheSdk) {
    for (const Properties& p : kProperties) {
        SCOPED_TRACE(::testing::Message() << "lc " << p.lc << " lp " << p.lp << " pb " << p.pb);
        uint32_t x = 0x2545f491;
        auto next = [&x] {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return x;
        };
        LzmaSymbols symbols = {Lit(0x42)};
        size_t pos = 1;
        while (symbols.size() < 4000) {
            const uint32_t pick = next() % 8;
            const uint32_t len = next() % 4 == 0 ? 2 + next() % 272 : 2 + next() % 16;
            // Every rep distance is at most the output position from position 1 on.
            if (pick < 3) {
                symbols.push_back(Lit(static_cast<uint8_t>(next())));
                pos += 1;
            } else if (pick < 5) {
                const uint32_t distance = 1 + next() % static_cast<uint32_t>(next() % 2 ? std::min<size_t>(pos, 8) : pos);
                symbols.push_back(Match(len, distance));
                pos += len;
            } else if (pick < 7) {
                symbols.push_back(LongRep(next() % 4, len));
                pos += len;
            } else {
                symbols.push_back(ShortRep());
                pos += 1;
            }
        }
        symbols.push_back(EndMarker());
        expect_sdk_decodes(symbols, p);
    }
}

}  // namespace
