// lzma-pack: compresses a kernel image into the LZMA-alone payload that the loader carries.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lzma_alone.h"

namespace {

const char kUsage[] = "usage: lzma-pack [--lc N] [--lp N] [--pb N] [--dict BYTES] [--eos] <input> <output>\n";

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "lzma-pack: %s\n", message.c_str());
    std::exit(1);
}

[[noreturn]] void usage_error(const std::string& message) {
    std::fprintf(stderr, "lzma-pack: %s\n%s", message.c_str(), kUsage);
    std::exit(2);
}

// A whole decimal or 0x-prefixed number, nothing after it.
uint64_t parse_number(const char* option, const char* text) {
    if (text == nullptr) usage_error(std::string(option) + " needs a value");
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-') {
        usage_error(std::string(option) + " takes a number, not '" + text + "'");
    }
    return value;
}

unsigned parse_small(const char* option, const char* text, unsigned max) {
    const uint64_t value = parse_number(option, text);
    if (value > max) usage_error(std::string(option) + " " + text + " is above " + std::to_string(max));
    return static_cast<unsigned>(value);
}

}  // namespace

int main(int argc, char** argv) {
    LzmaAloneOptions options;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--lc") {
            options.lc = parse_small("--lc", argv[++i], 8);
        } else if (arg == "--lp") {
            options.lp = parse_small("--lp", argv[++i], 4);
        } else if (arg == "--pb") {
            options.pb = parse_small("--pb", argv[++i], 4);
        } else if (arg == "--dict") {
            const uint64_t value = parse_number("--dict", argv[++i]);
            if (value < (1u << 12) || value > (1u << 30)) usage_error("--dict must be from 4096 to 2^30");
            options.dictionary_size = static_cast<uint32_t>(value);
        } else if (arg == "--eos") {
            options.end_marker = true;
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-') {
            usage_error("unknown option " + arg);
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (paths.size() != 2) usage_error("expected an input and an output file");

    std::ifstream in(paths[0], std::ios::binary);
    if (!in) fail(std::string("cannot read ") + paths[0] + ": " + std::strerror(errno));
    const std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) fail(std::string("cannot read ") + paths[0]);

    std::vector<uint8_t> payload;
    try {
        payload = lzma_alone_encode(data, options);
    } catch (const LzmaAloneError& error) {
        fail(error.what());
    }

    std::ofstream out(paths[1], std::ios::binary | std::ios::trunc);
    if (!out) fail(std::string("cannot write ") + paths[1] + ": " + std::strerror(errno));
    out.write(reinterpret_cast<const char*>(payload.data()), static_cast<std::streamsize>(payload.size()));
    out.close();
    if (!out) fail(std::string("cannot write ") + paths[1]);
    return 0;
}
