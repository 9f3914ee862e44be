// lzma-pack: compresses a kernel image into the LZMA-alone payload that the loader carries.
#include <cstdint>
#include <string>
#include <vector>

#include "command_line.h"
#include "lzma_alone.h"
#include "whole_file.h"

namespace {

const char kUsage[] =
    "usage: lzma-pack [--lc N] [--lp N] [--pb N] [--dict BYTES] [--eos] IN OUT\n"
    "  compresses the kernel IN into the LZMA-alone payload OUT: lc 1, lp 2, pb 2 and an 8 MiB\n"
    "  dictionary unless given, the true size in the header, an end marker only with --eos\n";

}  // namespace

int main(int argc, char** argv) {
    const command_line::Program program("lzma-pack", kUsage);
    LzmaAloneOptions options;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--lc") {
            options.lc = static_cast<unsigned>(program.number(arg, program.value(i, argc, argv), 8));
        } else if (arg == "--lp") {
            options.lp = static_cast<unsigned>(program.number(arg, program.value(i, argc, argv), 4));
        } else if (arg == "--pb") {
            options.pb = static_cast<unsigned>(program.number(arg, program.value(i, argc, argv), 4));
        } else if (arg == "--dict") {
            const char* text = program.value(i, argc, argv);
            const uint64_t value = program.number(arg, text, 1u << 30);
            if (value < (1u << 12)) program.bad_input(arg + " " + text + " is below 4096");
            options.dictionary_size = static_cast<uint32_t>(value);
        } else if (arg == "--eos") {
            options.end_marker = true;
        } else if (arg == "-h" || arg == "--help") {
            program.help();
        } else if (arg.size() > 1 && arg[0] == '-') {
            program.unknown_option(arg);
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2) program.bad_input("expected an input and an output file (see --help)");
    const std::string& in = paths[0];
    const std::string& out = paths[1];

    // An empty kernel is refused too: the loader takes no kernel size of 0, and that is better
    // said here than after the link.
    const std::vector<uint8_t> kernel = program.read_input(in);

    std::vector<uint8_t> payload;
    try {
        payload = lzma_alone_encode(kernel, options);
    } catch (const LzmaAloneError& error) {
        program.failed(std::string("encoding ") + in + ": " + error.what());
    }

    // Written only now, whole: a failure leaves no partial or empty output behind.
    try {
        whole_file::write(out, payload.data(), payload.size());
    } catch (const whole_file::Error& error) {
        program.bad_input(error.what());
    }
    return 0;
}
