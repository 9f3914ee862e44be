// How tests show values in their failure messages: words in hex, bytes escaped with their
// length, and two byte runs around their first difference.
#ifndef ZARVOTH_TESTS_SHOW_H
#define ZARVOTH_TESTS_SHOW_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace show {

// "0x0000002a".
std::string hex(uint32_t value);

// Bytes as a C string literal with their length: "ab\n\x00" (4 bytes). Printable ASCII as it
// is, \n and \r by name, everything else as \xNN.
std::string escaped(const std::string& bytes);
std::string escaped(const std::vector<uint8_t>& bytes);

// Equal bytes, or both runs' lengths and 32 bytes of each, escaped, from 8 bytes before the
// first difference.
::testing::AssertionResult bytes_equal(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual);

}  // namespace show

#endif
