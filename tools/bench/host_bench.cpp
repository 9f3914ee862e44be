// bench-host: the same LZMA-alone stream decoded on the host by our decode code (the boot's
// header step and decoding step, built for the host) and by liblzma (xz-utils).
//
//   bench-host --payload P --kernel K --decoder ours|liblzma [--rounds N]
//       decodes N times (default 1) with one decoder and checks the output; for callgrind,
//       whose --toggle-collect takes bench_decode_ours or bench_decode_liblzma
//   bench-host --payload P --kernel K --pairs N
//       wall time: N pairs, ours then liblzma, each decode timed on its own; prints the
//       median of each and the median of the per-pair ratios ours / liblzma
#include <lzma.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "boot_record.h"
#include "decompress.h"
#include "memory_map.h"
#include "payload_format.h"
#include "payload_header.h"
#include "platform.h"
#include "whole_file.h"

namespace {

std::vector<uint8_t> payload;
std::vector<uint8_t> kernel_area;
std::vector<uint32_t> workspace;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "bench-host: %s\n", message.c_str());
    std::exit(1);
}

std::vector<uint8_t> read_file(const std::string& path) {
    try {
        return whole_file::read(path);
    } catch (const whole_file::Error& e) {
        fail(e.what());
    }
}

}  // namespace

// The fixed addresses of the board, as this program's buffers.
const uint8_t* platform_payload_start() { return payload.data(); }
const uint8_t* platform_payload_end() { return payload.data() + payload.size(); }
uint8_t* platform_kernel_area() { return kernel_area.data(); }
uint32_t* platform_workspace() { return workspace.data(); }

// One decode each, kept out of line so that callgrind can count exactly these calls.
extern "C" __attribute__((noinline)) bool bench_decode_ours() {
    boot_record = BootRecord{};
    return read_payload_header() && decompress_kernel() == DecompressResult::success;
}

extern "C" __attribute__((noinline)) bool bench_decode_liblzma() {
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK) return false;
    stream.next_in = payload.data();
    stream.avail_in = payload.size();
    stream.next_out = kernel_area.data();
    stream.avail_out = kernel_area.size();
    lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
    bool ok = ret == LZMA_STREAM_END && stream.avail_out == 0;
    lzma_end(&stream);
    return ok;
}

namespace {

double seconds(bool (*decode)()) {
    auto start = std::chrono::steady_clock::now();
    if (!decode()) fail("decode failed");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string payload_path, kernel_path, decoder;
    int rounds = 1, pairs = 0;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--payload") payload_path = value();
        else if (arg == "--kernel") kernel_path = value();
        else if (arg == "--decoder") decoder = value();
        else if (arg == "--rounds") rounds = std::atoi(value().c_str());
        else if (arg == "--pairs") pairs = std::atoi(value().c_str());
        else fail("unknown argument " + arg);
    }
    if (payload_path.empty() || kernel_path.empty() || (decoder.empty() == (pairs == 0)) || rounds < 1 || pairs < 0)
        fail("usage: bench-host --payload P --kernel K (--decoder ours|liblzma [--rounds N] | --pairs N)");

    payload = read_file(payload_path);
    const std::vector<uint8_t> expected = read_file(kernel_path);
    if (payload.size() < payload_format::kHeaderSize || payload[0] >= payload_format::kPropertiesLimit) fail(payload_path + ": not an LZMA-alone payload");
    const uint32_t lc = payload_format::lc_of(payload[0]), lp = payload_format::lp_of(payload[0]);
    kernel_area.assign(expected.size(), 0);
    workspace.assign(workspace_counters(lc, lp), 0);

    auto verify = [&](const char* name) {
        if (kernel_area != expected) fail(std::string(name) + ": output differs from " + kernel_path);
        std::fill(kernel_area.begin(), kernel_area.end(), 0);
    };

    if (!decoder.empty()) {
        bool (*decode)() = decoder == "ours" ? bench_decode_ours : decoder == "liblzma" ? bench_decode_liblzma : nullptr;
        if (!decode) fail("--decoder is ours or liblzma");
        for (int r = 0; r < rounds; r++) {
            if (!decode()) fail(decoder + ": decode failed");
            verify(decoder.c_str());
        }
        std::printf("%s: %d decode(s) of %zu bytes, output checked\n", decoder.c_str(), rounds, expected.size());
        return 0;
    }

    // One warm-up each, then the pairs.
    seconds(bench_decode_ours);
    verify("ours");
    seconds(bench_decode_liblzma);
    verify("liblzma");
    std::vector<double> ours, theirs, ratios;
    for (int p = 0; p < pairs; p++) {
        ours.push_back(seconds(bench_decode_ours));
        theirs.push_back(seconds(bench_decode_liblzma));
        ratios.push_back(ours.back() / theirs.back());
    }
    std::printf("pairs %d\nours_median_s %.6f\nliblzma_median_s %.6f\nratio_median %.4f\nratio_min %.4f\nratio_max %.4f\n",
                pairs, median(ours), median(theirs), median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    return 0;
}
