// The loader's messages as the serial line carries them: the console sends a CR after each
// LF. Tests compare what reached the line against these.
#ifndef ZARVOTH_TESTS_CONSOLE_LINES_H
#define ZARVOTH_TESTS_CONSOLE_LINES_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace console_lines {

inline const std::string kTitle = "\n\r\n\rZarvoth kernel loader for AR7XXX/AR9XXX\n\r";
inline const std::string kNotice = "Copyright (C) 2026 the Zarvoth developers\n\r";
inline const std::string kBanner = kTitle + kNotice;

inline const std::string kDecompressing = "Decompressing kernel... ";
inline const std::string kDone = "done!\n\r";
inline const std::string kBadProperties = "Incorrect LZMA stream properties!\n\r";
inline const std::string kDataError = "failed, data error!\n\r";
inline const std::string kHalted = "\n\rSystem halted!\n\r";

// "Starting kernel at 80060000..." and an empty line.
inline std::string start_message(uint32_t kernel_address) {
    char text[64];
    std::snprintf(text, sizeof text, "Starting kernel at %08x...\n\r\n\r", kernel_address);
    return text;
}

// What follows the banner, by how the boot ends.
inline std::string after_banner_success(uint32_t kernel_address) {
    return kDecompressing + kDone + start_message(kernel_address);
}
inline const std::string kAfterBannerBadProperties = kBadProperties + kHalted;
inline const std::string kAfterBannerDataError = kDecompressing + kDataError + kHalted;

}  // namespace console_lines

#endif
