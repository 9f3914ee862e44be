// LZMA symbol lists for crafted streams: each test case names its symbols, and the writer turns
// them into range-coded data with the same probability model as the decoder.
#ifndef ZARVOTH_TESTS_DECODE_SYMBOLS_H
#define ZARVOTH_TESTS_DECODE_SYMBOLS_H

#include <cstdint>
#include <string>
#include <vector>

#include "decode_harness.h"
#include "lzma_symbols.h"

struct LzmaSymbol {
    enum Kind { kLiteral, kMatch, kLongRep, kShortRep, kEndMarker } kind;
    uint32_t a = 0;  // literal byte, length, or rep index
    uint32_t b = 0;  // match distance, or rep length
};

inline LzmaSymbol Lit(uint8_t byte) { return {LzmaSymbol::kLiteral, byte, 0}; }
inline LzmaSymbol Match(uint32_t len, uint32_t distance) { return {LzmaSymbol::kMatch, len, distance}; }
inline LzmaSymbol LongRep(uint32_t k, uint32_t len) { return {LzmaSymbol::kLongRep, k, len}; }
inline LzmaSymbol ShortRep() { return {LzmaSymbol::kShortRep}; }
inline LzmaSymbol EndMarker(uint32_t len = 2) { return {LzmaSymbol::kEndMarker, len, 0}; }

using LzmaSymbols = std::vector<LzmaSymbol>;

// Literals for each character of `text`.
inline LzmaSymbols Text(const std::string& text) {
    LzmaSymbols out;
    for (char c : text) out.push_back(Lit(static_cast<uint8_t>(c)));
    return out;
}

inline LzmaSymbols operator+(LzmaSymbols a, const LzmaSymbols& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline void write_symbols(LzmaSymbolWriter& writer, const LzmaSymbols& symbols) {
    for (const LzmaSymbol& s : symbols) {
        switch (s.kind) {
            case LzmaSymbol::kLiteral: writer.literal(static_cast<uint8_t>(s.a)); break;
            case LzmaSymbol::kMatch: writer.match(s.a, s.b); break;
            case LzmaSymbol::kLongRep: writer.long_rep(s.a, s.b); break;
            case LzmaSymbol::kShortRep: writer.short_rep(); break;
            case LzmaSymbol::kEndMarker: writer.end_marker(s.a); break;
        }
    }
}

#endif
