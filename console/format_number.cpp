// Number formatter: one unsigned 32-bit value as a text field in base 2, 8, 10 or 16.
#include "console.h"

extern "C" {  // C linkage for the helper too, as for every function of the loader

// Puts positions 0 to last into the opposite order. Always inlined: format_number is a leaf,
// with no call and no stack frame, whose only stores go into the caller's buffer.
[[gnu::always_inline]] static inline void reverse(char* buffer, int32_t last) {
    for (int32_t i = 0; i < last - i; i++) {
        char byte = buffer[i];
        buffer[i] = buffer[last - i];
        buffer[last - i] = byte;
    }
}

}  // extern "C"

// Builds the field at buffer[0..L-1] and returns L: the digits of `value` in `base`, a '-'
// when `negative` is set, padded to `width`. No NUL follows the field, and no byte at L or
// beyond is touched. The caller guarantees a base of 2, 8, 10 or 16 and L bytes of buffer.
int32_t format_number(char* buffer, uint32_t value, uint32_t base, uint32_t negative, int32_t width,
                      uint32_t left_justify, uint32_t pad_char, uint32_t upper_case) {
    const char pad = static_cast<char>(pad_char & 0xff);  // the bits above the low byte never count
    const char letter = upper_case ? 'A' : 'a';

    // Digits, least significant first; the test follows the write, so 0 gives "0".
    int32_t n = 0;
    for (;;) {
        uint32_t digit = value % base;
        buffer[n++] = static_cast<char>(digit < 10 ? '0' + digit : letter + (digit - 10));
        if (value < base) {
            break;
        }
        value /= base;
    }
    if (negative) {
        buffer[n++] = '-';
    }

    // A width not above the number's own length adds nothing.
    const int32_t length = n < width ? width : n;

    if (left_justify) {
        // Spaces behind the number, whatever the pad byte: zeros there would change its value.
        for (int32_t i = n; i < length; i++) {
            buffer[i] = ' ';
        }
        reverse(buffer, n - 1);
    } else if (negative && pad == '0') {
        // Zeros go between the sign and the digits: the sign's slot becomes a zero and the
        // sign moves to the far end, which the reversal brings to the front.
        for (int32_t i = n - 1; i < length - 1; i++) {
            buffer[i] = '0';
        }
        buffer[length - 1] = '-';
        reverse(buffer, length - 1);
    } else {
        for (int32_t i = n; i < length; i++) {
            buffer[i] = pad;
        }
        reverse(buffer, length - 1);
    }
    return length;
}
