// The command-line conventions that the host programs share, so that they fail alike:
//   exit 0  the work was done (boot-sim: the kernel was entered), or --help (usage on stdout);
//   exit 1  the work itself failed: the encoder, the cross linker, a boot that did not reach
//           the kernel or misused the UART;
//   exit 2  bad input: an unknown or malformed option, an input file that is missing, a
//           directory, unreadable, empty, too short or not of the right kind, an output path
//           that cannot be written. One line on stderr, "PROGRAM: what is wrong", naming the
//           file or option, and nothing is written.
#ifndef ZARVOTH_TOOLS_COMMAND_LINE_H
#define ZARVOTH_TOOLS_COMMAND_LINE_H

#include <cstdint>
#include <string>
#include <vector>

namespace command_line {

constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;

class Program {
public:
    Program(const char* name, const char* usage) : name_(name), usage_(usage) {}

    const char* name() const { return name_; }
    const char* usage() const { return usage_; }

    // "NAME: message" as one line on stderr, then exit 2 or 1.
    [[noreturn]] void bad_input(const std::string& message) const;
    [[noreturn]] void failed(const std::string& message) const;
    [[noreturn]] void unknown_option(const std::string& option) const { bad_input("unknown option " + option); }
    // The usage on stdout, exit 0.
    [[noreturn]] void help() const;

    // The value of the option at argv[i]; i moves onto it. Bad input when it is missing or empty.
    const char* value(int& i, int argc, char** argv) const;
    // `text` as a whole decimal or 0x-prefixed hexadecimal number, at most `max`; bad input,
    // naming `option`, otherwise.
    uint64_t number(const std::string& option, const char* text, uint64_t max) const;
    // The bytes of the input file at `path`; bad input when it cannot be read or is empty.
    std::vector<uint8_t> read_input(const std::string& path) const;

private:
    const char* name_;
    const char* usage_;
};

}  // namespace command_line

#endif
