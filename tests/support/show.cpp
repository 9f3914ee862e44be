// How tests show values in their failure messages (see show.h).
#include "show.h"

#include <algorithm>
#include <cstdio>

namespace show {

namespace {

// Builds the texts that failing tests print. literal does the escaping for both escaped overloads
// and for bytes_equal, which cuts a window out of each run at the same offset so that the two
// lines can be compared by eye.
constexpr size_t kWindowBefore = 8;
constexpr size_t kWindow = 32;

// Takes a pointer and a size, so zero bytes inside the data are shown rather than ending it. Byte
// 0x1b comes out as \x1b.
std::string literal(const uint8_t* bytes, size_t size) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (size_t i = 0; i < size; i++) {
        const uint8_t byte = bytes[i];
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte < 0x20 || byte >= 0x7f) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out + "\"";
}

}  // namespace

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

std::string escaped(const std::string& bytes) {
    return literal(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) + " (" +
           std::to_string(bytes.size()) + " bytes)";
}

std::string escaped(const std::vector<uint8_t>& bytes) {
    return literal(bytes.data(), bytes.size()) + " (" + std::to_string(bytes.size()) + " bytes)";
}

::testing::AssertionResult bytes_equal(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual) {
    // The four-iterator form stops at the end of the shorter run, so a run that is a prefix of the
    // other differs at its own length.
    const auto mismatch = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    if (mismatch.first == expected.end() && mismatch.second == actual.end()) return ::testing::AssertionSuccess();
    const size_t at = static_cast<size_t>(mismatch.first - expected.begin());
    // A difference at byte 20 starts the window at 12; one at byte 5 starts it at 0, where the
    // subtraction would wrap.
    const size_t from = at > kWindowBefore ? at - kWindowBefore : 0;
    auto window = [from](const std::vector<uint8_t>& bytes) {
        // Only an empty run gets here, since from lies 8 below the difference or is 0.
        if (from >= bytes.size()) return std::string("\"\"");
        const size_t n = std::min(kWindow, bytes.size() - from);
        // The dots mark bytes left out after the window; those before it show only in the offset.
        return literal(bytes.data() + from, n) + (from + n < bytes.size() ? "..." : "");
    };
    return ::testing::AssertionFailure() << "first difference at byte " << at << " (" << hex(static_cast<uint32_t>(at))
                                         << ")\n  expected " << expected.size() << " bytes, from byte " << from << ": "
                                         << window(expected) << "\n  actual   " << actual.size()
                                         << " bytes, from byte " << from << ": " << window(actual);
}

}  // namespace show
