// Symbol lists for crafted streams: each test case names its symbols, and the writer turns
// them into range-coded data with the same probability model as the decoder.
#ifndef ZARVOTH_TESTS_DECODE_SYMBOLS_H
#define ZARVOTH_TESTS_DECODE_SYMBOLS_H

#include <cstdint>
#include <string>
#include <vector>

#include "decode_harness.h"
#include "lzma_symbols.h"

struct Symbol {
    enum Kind { kLiteral, kMatch, kLongRep, kShortRep, kEndMarker } kind;
    uint32_t a = 0;  // literal byte, length, or rep index
    uint32_t b = 0;  // match distance, or rep length
};

inline Symbol Lit(uint8_t byte) { return {Symbol::kLiteral, byte, 0}; }
inline Symbol Match(uint32_t len, uint32_t distance) { return {Symbol::kMatch, len, distance}; }
inline Symbol LongRep(uint32_t k, uint32_t len) { return {Symbol::kLongRep, k, len}; }
inline Symbol ShortRep() { return {Symbol::kShortRep}; }
inline Symbol EndMarker(uint32_t len = 2) { return {Symbol::kEndMarker, len, 0}; }

using Symbols = std::vector<Symbol>;

// Literals for each character of `text`.
inline Symbols Text(const std::string& text) {
    Symbols out;
    for (char c : text) out.push_back(Lit(static_cast<uint8_t>(c)));
    return out;
}

inline Symbols operator+(Symbols a, const Symbols& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline void write_symbols(LzmaSymbolWriter& writer, const Symbols& symbols) {
    for (const Symbol& s : symbols) {
        switch (s.kind) {
            case Symbol::kLiteral: writer.literal(static_cast<uint8_t>(s.a)); break;
            case Symbol::kMatch: writer.match(s.a, s.b); break;
            case Symbol::kLongRep: writer.long_rep(s.a, s.b); break;
            case Symbol::kShortRep: writer.short_rep(); break;
            case Symbol::kEndMarker: writer.end_marker(s.a); break;
        }
    }
}

#endif
