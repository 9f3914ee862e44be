// The host programs' shared command-line conventions (see command_line.h).
#include "command_line.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "whole_file.h"

namespace command_line {

// std::exit does not unwind the stack, so destructors of the caller's locals do not run; a program
// must remove its temporary files before calling this.
void Program::bad_input(const std::string& message) const {
    std::fprintf(stderr, "%s: %s\n", name_, message.c_str());
    std::exit(kExitBadInput);
}

void Program::failed(const std::string& message) const {
    std::fprintf(stderr, "%s: %s\n", name_, message.c_str());
    std::exit(kExitFailed);
}

void Program::help() const {
    std::fputs(usage_, stdout);
    std::exit(0);
}

const char* Program::value(int& i, int argc, char** argv) const {
    // Only a missing or empty argument is refused: a value that begins with '-' is taken as it
    // stands.
    if (i + 1 >= argc || argv[i + 1][0] == '\0') bad_input(std::string(argv[i]) + " needs a value");
    return argv[++i];
}

uint64_t Program::number(const std::string& option, const char* text, uint64_t max) const {
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = hex ? text + 2 : text;
    // strtoull alone would take leading blanks, a sign, and octal for a leading 0.
    const bool digit_first = hex ? std::isxdigit(static_cast<unsigned char>(digits[0]))
                                 : std::isdigit(static_cast<unsigned char>(digits[0]));
    char* end = nullptr;
    errno = 0;
    // The explicit base makes "010" ten. errno is cleared first because strtoull leaves it alone
    // on success.
    const unsigned long long value = std::strtoull(digits, &end, hex ? 16 : 10);
    // "0x" alone fails digit_first, "12k" stops at 'k'. Overflow passes on to the range message
    // below.
    if (!digit_first || (errno != 0 && errno != ERANGE) || *end != '\0')
        bad_input(option + " takes a number, not '" + text + "'");
    // On overflow strtoull returns the largest value, which `value > max` would miss if max were
    // UINT64_MAX.
    if (errno == ERANGE || value > max) bad_input(option + " " + text + " is above " + std::to_string(max));
    return value;
}

std::vector<uint8_t> Program::read_input(const std::string& path) const {
    std::vector<uint8_t> bytes;
    try {
        bytes = whole_file::read(path);
    } catch (const whole_file::Error& error) {
        bad_input(error.what());
    }
    if (bytes.empty()) bad_input(path + ": empty file");
    return bytes;
}

}  // namespace command_line
