// Test-only LZMA symbol writer: range-encodes exactly the symbols a test names (literals,
// matches, reps, end markers) with LZMA1's probability model, so that a crafted stream
// reads as its list of symbols. It makes streams that no encoder would: matches reaching
// before the output, reps at position 0, cut-off tails.
#ifndef ZARVOTH_TESTS_LZMA_SYMBOLS_H
#define ZARVOTH_TESTS_LZMA_SYMBOLS_H

#include <cstddef>
#include <cstdint>
#include <vector>

class LzmaSymbolWriter {
public:
    LzmaSymbolWriter(unsigned lc, unsigned lp, unsigned pb);

    // One byte, coded against the previous byte (and against the byte at rep0 after a match).
    void literal(uint8_t byte);
    // A new distance: len 2 to 273 bytes copied from `distance` (1 or more) bytes back.
    void match(uint32_t len, uint32_t distance);
    // len 2 to 273 bytes at rep distance k (0 to 3), which moves to the front.
    void long_rep(unsigned k, uint32_t len);
    // One byte at rep0.
    void short_rep();
    // A match of distance value 0xffffffff; `len` only sets the bits its length takes.
    void end_marker(uint32_t len = 2);

    // Ends the stream as the SDK's encoder does, five bytes of flush; call it once, last. `code_left` (below 2^24)
    // is added to the final low end, so that a decoder finishes with that code word instead of
    // 0: the stream decodes the same. Returns the range-coded data, without a header.
    std::vector<uint8_t> finish(uint32_t code_left = 0);

    // The bytes that the symbols stand for. Bytes of a copy that reaches before the output's
    // start read as 0 (such a stream is a data error from that symbol on).
    const std::vector<uint8_t>& output() const { return out_; }

    // Input bytes a decoder takes for the symbols so far: the five start bytes and one per
    // range shift, the shift that the final range test may need included.
    size_t bytes_needed() const { return 5 + shifts_; }

    // True when the range after the last bit was below 2^24, so that the last of
    // bytes_needed() is taken only by a decoder's final range test.
    bool last_byte_for_range_test() const { return last_bit_shifted_; }

private:
    using Prob = uint16_t;
    static constexpr unsigned kStates = 12;

    struct LengthModel {
        Prob choice = 1024;
        Prob choice2 = 1024;
        Prob low[16][8];
        Prob mid[16][8];
        Prob high[256];
        LengthModel();
    };

    void encode_bit(Prob& prob, unsigned bit);
    void encode_direct(uint32_t value, unsigned bits);
    void normalize();
    void shift_low();
    void encode_tree(Prob* probs, unsigned bits, uint32_t value);
    void encode_reverse_tree(Prob* probs, unsigned bits, uint32_t value);
    void encode_length(LengthModel& model, uint32_t len, unsigned pos_state);
    void encode_distance(uint32_t len, uint32_t distance_value);
    void copy(uint32_t len, uint32_t distance);
    unsigned pos_state() const { return static_cast<unsigned>(out_.size()) & ((1u << pb_) - 1); }

    unsigned lc_, lp_, pb_;
    unsigned state_ = 0;
    uint32_t reps_[4] = {1, 1, 1, 1};
    std::vector<uint8_t> out_;

    Prob is_match_[kStates][16];
    Prob is_rep_[kStates];
    Prob is_rep_g0_[kStates];
    Prob is_rep_g1_[kStates];
    Prob is_rep_g2_[kStates];
    Prob is_rep0_long_[kStates][16];
    Prob pos_slot_[4][64];
    Prob pos_special_[128];
    Prob align_[16];
    LengthModel match_len_;
    LengthModel rep_len_;
    std::vector<Prob> literal_;

    // Range encoder, as in the SDK: 33-bit low with a carry, a pending byte and a run of 0xff.
    uint64_t low_ = 0;
    uint32_t range_ = 0xffffffff;
    uint8_t cache_ = 0;
    uint64_t cache_size_ = 1;
    size_t shifts_ = 0;
    bool last_bit_shifted_ = false;
    std::vector<uint8_t> coded_;
};

#endif
