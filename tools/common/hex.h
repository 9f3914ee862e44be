// Words and addresses as the host programs print them: "0x" and zero-filled hex digits.
#ifndef ZARVOTH_TOOLS_HEX_H
#define ZARVOTH_TOOLS_HEX_H

#include <cstdint>
#include <cstdio>
#include <string>

// "0x0000002a"; `digits` 16 for a 64-bit value.
inline std::string hex(uint64_t value, int digits = 8) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

#endif
