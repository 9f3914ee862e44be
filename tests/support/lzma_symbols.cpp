// Test-only LZMA symbol writer (see lzma_symbols.h). The model and its state machine follow
// the LZMA1 format; the range encoder is the SDK encoder's, byte for byte.
#include "lzma_symbols.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Turns the symbols a test names into LZMA range-coded bytes. Each symbol codes its decision bits
// under state_ and the position in out_, and only then moves those on, since a decoder picks its
// probabilities from the same values. The bits pass through encode_bit or encode_direct, which
// narrow range_; normalize and shift_low move settled bytes into coded_. finish pushes out what is
// still held back, so it ends the sequence of calls.
constexpr uint32_t kTop = 1u << 24;
constexpr unsigned kModelBits = 11;
constexpr unsigned kMoveBits = 5;
constexpr uint16_t kHalf = 1024;
constexpr unsigned kLiteralStates = 7;  // states below this follow a literal
constexpr unsigned kEndPosSlot = 14;    // slots from here take direct bits and the align tree

template <typename T, size_t N>
void fill_half(T (&probs)[N]) {
    std::fill(std::begin(probs), std::end(probs), kHalf);
}
template <typename T, size_t N, size_t M>
void fill_half(T (&probs)[N][M]) {
    for (auto& row : probs) fill_half(row);
}

// The length coder holds 8 low, 8 mid and 256 high values, 272 in all counted from 2, so 273 is
// the last. Callers test before coding a bit, so a refused length leaves the writer unchanged.
void check_len(uint32_t len) {
    if (len < 2 || len > 273) throw std::invalid_argument("LZMA lengths are 2 to 273");
}

}  // namespace

LzmaSymbolWriter::LengthModel::LengthModel() {
    fill_half(low);
    fill_half(mid);
    fill_half(high);
}

// Each literal context owns 0x300 probabilities: a plain tree of 0x100 and one more for each value
// of the match bit. With lc 3 and lp 0 that is 8 contexts, 6144 entries.
LzmaSymbolWriter::LzmaSymbolWriter(unsigned lc, unsigned lp, unsigned pb)
    : lc_(lc), lp_(lp), pb_(pb), literal_(size_t{0x300} << (lc + lp), kHalf) {
    if (lc > 8 || lp > 4 || pb > 4) throw std::invalid_argument("lc 0..8, lp 0..4, pb 0..4");
    fill_half(is_match_);
    fill_half(is_rep_);
    fill_half(is_rep_g0_);
    fill_half(is_rep_g1_);
    fill_half(is_rep_g2_);
    fill_half(is_rep0_long_);
    fill_half(pos_slot_);
    fill_half(pos_special_);
    fill_half(align_);
}

// A later carry can still change bytes already shifted out of low_, so cache_ and a run of 0xff
// bytes wait, cache_size_ in all. With 0x12 and two 0xff waiting, a carry makes them 13 00 00.
// While the top byte is 0xff without a carry, only the count grows.
void LzmaSymbolWriter::shift_low() {
    if (static_cast<uint32_t>(low_) < 0xff000000u || (low_ >> 32) != 0) {
        uint8_t pending = cache_;
        do {
            coded_.push_back(static_cast<uint8_t>(pending + static_cast<uint8_t>(low_ >> 32)));
            pending = 0xff;
        } while (--cache_size_ != 0);
        cache_ = static_cast<uint8_t>(static_cast<uint32_t>(low_) >> 24);
    }
    cache_size_++;
    low_ = static_cast<uint64_t>(static_cast<uint32_t>(low_) << 8);
}

void LzmaSymbolWriter::normalize() {
    // One shift always lifts the range back above 2^24; a decoder takes one byte for it,
    // before its next bit or at its final range test.
    last_bit_shifted_ = range_ < kTop;
    if (last_bit_shifted_) {
        range_ <<= 8;
        shift_low();
        shifts_++;
    }
}

void LzmaSymbolWriter::encode_bit(Prob& prob, unsigned bit) {
    // The probability is that of a 0 bit, out of 2048. Updates keep it within 31 to 2017, because
    // a step of 1/32 rounds to nothing there. With range_ at least 2^24, both parts are at least
    // 8192 * 31 = 253952, so one 8-bit shift is enough.
    const uint32_t bound = (range_ >> kModelBits) * prob;
    if (bit == 0) {
        range_ = bound;
        prob = static_cast<Prob>(prob + (((1u << kModelBits) - prob) >> kMoveBits));
    } else {
        low_ += bound;
        range_ -= bound;
        prob = static_cast<Prob>(prob - (prob >> kMoveBits));
    }
    normalize();
}

void LzmaSymbolWriter::encode_direct(uint32_t value, unsigned bits) {
    for (unsigned i = bits; i-- > 0;) {
        range_ >>= 1;
        if ((value >> i) & 1) low_ += range_;
        normalize();
    }
}

// m is the path so far with a leading 1, which gives each prefix its own node: value 5 in 3 bits
// uses nodes 1, 3 and 6.
void LzmaSymbolWriter::encode_tree(Prob* probs, unsigned bits, uint32_t value) {
    unsigned m = 1;
    for (unsigned i = bits; i-- > 0;) {
        const unsigned bit = (value >> i) & 1;
        encode_bit(probs[m], bit);
        m = (m << 1) | bit;
    }
}

void LzmaSymbolWriter::encode_reverse_tree(Prob* probs, unsigned bits, uint32_t value) {
    unsigned m = 1;
    for (unsigned i = 0; i < bits; i++) {
        const unsigned bit = value & 1;
        value >>= 1;
        encode_bit(probs[m], bit);
        m = (m << 1) | bit;
    }
}

void LzmaSymbolWriter::encode_length(LengthModel& model, uint32_t len, unsigned pos_state) {
    const uint32_t value = len - 2;
    if (value < 8) {
        encode_bit(model.choice, 0);
        encode_tree(model.low[pos_state], 3, value);
    } else if (value < 16) {
        encode_bit(model.choice, 1);
        encode_bit(model.choice2, 0);
        encode_tree(model.mid[pos_state], 3, value - 8);
    } else {
        encode_bit(model.choice, 1);
        encode_bit(model.choice2, 1);
        encode_tree(model.high, 8, value - 16);
    }
}

// The slot holds the top bit's position and the bit below it. Value 100 has top bit 6 and then a
// 1, so slot 13, base 96 and a remainder of 4 in 5 bits, coded lowest bit first.
void LzmaSymbolWriter::encode_distance(uint32_t len, uint32_t distance_value) {
    const unsigned len_state = std::min<uint32_t>(len - 2, 3);
    unsigned slot = distance_value;
    if (distance_value >= 4) {
        const unsigned top = 31 - static_cast<unsigned>(__builtin_clz(distance_value));
        slot = 2 * top + ((distance_value >> (top - 1)) & 1);
    }
    encode_tree(pos_slot_[len_state], 6, slot);
    if (slot < 4) return;

    const unsigned direct_bits = (slot >> 1) - 1;
    const uint32_t base = (2u | (slot & 1)) << direct_bits;
    const uint32_t reduced = distance_value - base;
    if (slot < kEndPosSlot) {
        encode_reverse_tree(pos_special_ + base - slot - 1, direct_bits, reduced);
    } else {
        encode_direct(reduced >> 4, direct_bits - 4);
        encode_reverse_tree(align_, 4, reduced & 15);
    }
}

// Goes byte by byte because a copy may overlap its own output: "ab" with len 5 and distance 2
// becomes "abababa".
void LzmaSymbolWriter::copy(uint32_t len, uint32_t distance) {
    for (uint32_t i = 0; i < len; i++) {
        const size_t pos = out_.size();
        out_.push_back(pos >= distance ? out_[pos - distance] : 0);
    }
}

void LzmaSymbolWriter::literal(uint8_t byte) {
    encode_bit(is_match_[state_][pos_state()], 0);
    const size_t pos = out_.size();
    const unsigned previous = pos > 0 ? out_[pos - 1] : 0;
    const size_t context = ((pos & ((1u << lp_) - 1)) << lc_) + (previous >> (8 - lc_));
    Prob* probs = &literal_[0x300 * context];
    if (state_ < kLiteralStates) {
        encode_tree(probs, 8, byte);
    } else {
        // After a match or rep the byte at rep0 steers the model until the first bit that
        // differs from it.
        unsigned match_byte = pos >= reps_[0] ? out_[pos - reps_[0]] : 0;
        // offs picks the tree: 0x100 or 0x200 by the match bit while the bits agree, and 0, the
        // plain tree, from the first difference on.
        unsigned offs = 0x100;
        unsigned symbol = 1;
        for (unsigned i = 8; i-- > 0;) {
            const unsigned bit = (byte >> i) & 1;
            match_byte <<= 1;
            const unsigned match_bit = match_byte & offs;
            encode_bit(probs[offs + match_bit + symbol], bit);
            symbol = (symbol << 1) | bit;
            offs &= bit ? match_bit : ~match_bit;
        }
    }
    // States 0 to 6 remember how recent the last match or rep was: after a match from state 0,
    // literals lead 7, 4, 1, 0.
    state_ = state_ < 4 ? 0 : state_ < 10 ? state_ - 3 : state_ - 6;
    out_.push_back(byte);
}

void LzmaSymbolWriter::match(uint32_t len, uint32_t distance) {
    check_len(len);
    // The stream stores distance - 1, so 0 would wrap to 0xffffffff, the end marker's value.
    if (distance == 0) throw std::invalid_argument("distances start at 1; use end_marker()");
    const unsigned ps = pos_state();
    encode_bit(is_match_[state_][ps], 1);
    encode_bit(is_rep_[state_], 0);
    encode_length(match_len_, len, ps);
    encode_distance(len, distance - 1);
    reps_[3] = reps_[2];
    reps_[2] = reps_[1];
    reps_[1] = reps_[0];
    reps_[0] = distance;
    state_ = state_ < kLiteralStates ? 7 : 10;
    copy(len, distance);
}

void LzmaSymbolWriter::end_marker(uint32_t len) {
    check_len(len);
    const unsigned ps = pos_state();
    encode_bit(is_match_[state_][ps], 1);
    encode_bit(is_rep_[state_], 0);
    encode_length(match_len_, len, ps);
    encode_distance(len, 0xffffffff);
}

void LzmaSymbolWriter::long_rep(unsigned k, uint32_t len) {
    check_len(len);
    if (k > 3) throw std::invalid_argument("rep distances 0 to 3");
    const unsigned ps = pos_state();
    encode_bit(is_match_[state_][ps], 1);
    encode_bit(is_rep_[state_], 1);
    if (k == 0) {
        encode_bit(is_rep_g0_[state_], 0);
        encode_bit(is_rep0_long_[state_][ps], 1);
    } else {
        encode_bit(is_rep_g0_[state_], 1);
        encode_bit(is_rep_g1_[state_], k == 1 ? 0 : 1);
        if (k > 1) encode_bit(is_rep_g2_[state_], k == 2 ? 0 : 1);
    }
    const uint32_t distance = reps_[k];
    // With distances 5, 9, 20, 7 and k = 2 the list becomes 20, 5, 9, 7.
    for (unsigned j = k; j > 0; j--) reps_[j] = reps_[j - 1];
    reps_[0] = distance;
    encode_length(rep_len_, len, ps);
    state_ = state_ < kLiteralStates ? 8 : 11;
    copy(len, distance);
}

void LzmaSymbolWriter::short_rep() {
    const unsigned ps = pos_state();
    encode_bit(is_match_[state_][ps], 1);
    encode_bit(is_rep_[state_], 1);
    encode_bit(is_rep_g0_[state_], 0);
    encode_bit(is_rep0_long_[state_][ps], 0);
    state_ = state_ < kLiteralStates ? 9 : 11;
    copy(1, reps_[0]);
}

std::vector<uint8_t> LzmaSymbolWriter::finish(uint32_t code_left) {
    if (code_left >= kTop) throw std::invalid_argument("code_left must stay below 2^24");
    // Any value in [low, low + range) decodes alike, and the range is at least 2^24 here.
    low_ += code_left;
    // Four shifts empty low_ and the fifth releases the pending byte. They bypass normalize, so
    // bytes_needed() does not count them.
    for (int i = 0; i < 5; i++) shift_low();
    return coded_;
}
