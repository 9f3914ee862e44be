// bench-emu: what a boot costs on the emulated board (tools/rig), in executed instructions
// (counted per translated block, so the same image and payload always give the same figures).
//
//   bench-emu --image loader.bin --linked loader-linked.elf --kernel KERNEL.bin
//             [--peer NAME=PROGRAM.elf ...] [--variant NAME=PROGRAM.elf ...] [--sizes]
//             [--summary FILE]
//
// Boots the image from its load address to the kernel entry and splits the instructions into
// the boot's phases by the symbols of the linked program; then calls each peer program's
// `bench_decode(stream, stream_size, out, workspace)` on the same payload (the image's own
// bytes after its code and strings) and counts its instructions. Every decoder's output is
// checked against KERNEL.bin. Variants are peer programs built with other flags, each named
// after its peer (the same first word): they are shown apart and are not peers. --sizes adds the image's code and string bytes. Prints
// Markdown tables on stdout; --summary also writes the headline figures to FILE, one
// "key value" a line, for tools/bench/run.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "elf.h"
#include "hex.h"
#include "memory_map.h"
#include "payload_format.h"
#include "rig.h"
#include "whole_file.h"

namespace {

constexpr uint64_t kBudget = 6'000'000'000;  // instructions; far above any decode here
constexpr uint8_t kStackPaint = 0xa5;

// Where a peer program's call finds its data, in the rig's default RAM; the output is the
// kernel area, as for the image, and sp starts at the top of RAM.
constexpr uint32_t kPeerStream = 0x82000000;
constexpr uint32_t kPeerWorkspace = 0x82800000;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "bench-emu: %s\n", message.c_str());
    std::exit(1);
}

// "1,234,567"
std::string grouped(uint64_t value) {
    std::string digits = std::to_string(value), out;
    for (size_t i = 0; i < digits.size(); i++) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// --- The boot's phases ------------------------------------------------------------------

enum Phase { kEntry, kRelocCopy, kRelocWriteback, kMain, kHeader, kDecode, kKernelWriteback, kConsole,
             kHandOver, kUnknown, kPhaseCount };
const char* const kPhaseNames[kPhaseCount] = {
    "entry: control registers, run-address test, boot record, stack",
    "relocation copy",
    "relocation write-back",
    "main sequence (boot_main before the header)",
    "payload header",
    "decode",
    "kernel write-back",
    "console output",
    "hand-over to the kernel",
    "code outside any known function",
};

// A stretch of the loader's code (link addresses) and what its instructions count as.
struct Range {
    uint32_t begin, end;
    Phase phase;
    bool glue;         // counts as the phase that the boot is in, whatever `phase` says
    bool starts;       // entering it moves the boot into `phase`
    std::string name;  // for the tables and the unknown-code report
};

// Where each function's instructions go, by its name (every function of the loader has C
// linkage). Functions that serve several phases (boot_main itself, memcpy) are glue: they
// count as the phase that the boot is in when they run.
Range classify(const std::string& name, uint32_t begin, uint32_t end) {
    auto is = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (name == n) return true;
        return false;
    };
    Range r{begin, end, kUnknown, false, false, name};
    if (is({"uart_put_char", "uart_read_lsr", "uart_write_thr", "console_write", "console_printf", "lp_Print",
            "format_number", "fatal_stop"})) {
        r.phase = kConsole;
    } else if (is({"read_payload_header", "next_payload_byte"})) {
        r.phase = kHeader, r.starts = true;
    } else if (name == "decompress_kernel" || name.compare(0, 8, "LzmaDec_") == 0) {
        r.phase = kDecode, r.starts = true;
    } else if (is({"write_back_kernel", "hw_writeback_line"})) {
        r.phase = kKernelWriteback, r.starts = true;
    } else if (is({"hw_enter_kernel", "hw_halt"})) {
        r.phase = kHandOver, r.starts = true;
    } else if (is({"boot_main", "memcpy", "memset"})) {
        r.glue = true;
    }
    return r;
}

struct LoaderMap {
    std::vector<Range> ranges;  // sorted by begin, not overlapping
    std::map<std::string, uint32_t> symbols;
    uint32_t payload_start = 0, code_end = 0, rodata_size = 0;
    uint32_t bss_end = 0, stack_top = 0;
    uint32_t printf_entry = 0;                     // console_printf's first instruction, if any
    std::map<std::string, uint32_t> code_by_part;  // bytes of code per part of the loader
};

LoaderMap read_loader_map(const std::string& linked_path) {
    elf::File file = elf::read_file(linked_path);
    LoaderMap map;
    for (const auto& s : file.symbols())
        if (!s.name.empty() && s.shndx != elf::kShnUndef) map.symbols.emplace(s.name, s.value);
    auto sym = [&](const char* name) {
        auto it = map.symbols.find(name);
        if (it == map.symbols.end()) fail(linked_path + ": no symbol " + name);
        return it->second;
    };
    map.payload_start = sym("_payload_start");
    map.code_end = sym("_code_end");
    map.bss_end = sym("_bss_end");
    map.stack_top = sym("_stack_top");
    if (const elf::Section* rodata = file.section(".rodata")) map.rodata_size = rodata->size;

    const uint32_t startup = sym("startup");
    const uint32_t copy = sym("copy"), writeback = sym("writeback"), clear_bss = sym("clear_bss");
    for (const auto& s : file.symbols()) {
        if (s.type() != 2 /* STT_FUNC */ || s.size == 0 || s.value == startup) continue;
        map.ranges.push_back(classify(s.name, s.value, s.value + s.size));
        if (map.ranges.back().name == "console_printf") map.printf_entry = s.value;
    }
    uint32_t startup_end = startup;
    for (const auto& s : file.symbols())
        if (s.value == startup && s.size) startup_end = startup + s.size;
    map.ranges.push_back({startup, copy, kEntry, false, false, "startup"});
    map.ranges.push_back({copy, writeback, kRelocCopy, false, false, "startup: copy"});
    map.ranges.push_back({writeback, clear_bss, kRelocWriteback, false, false, "startup: write-back"});
    map.ranges.push_back({clear_bss, startup_end, kEntry, false, false, "startup: boot record, stack"});
    std::sort(map.ranges.begin(), map.ranges.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });

    for (const Range& r : map.ranges) {
        std::string part = r.phase == kConsole ? "console (UART, formatter, lp_Print)"
                           : r.phase == kDecode ? "decoder (decompress_kernel, LzmaDec)"
                           : r.begin >= startup && r.end <= startup_end ? "entry code (startup)"
                                                                         : "boot sequence and hardware layer";
        map.code_by_part[part] += r.end - r.begin;
    }
    return map;
}

// The boot's instructions by phase, from the rig's block observer. Until the loader runs at
// its link address its code is the image's first copy: those blocks count as their link
// address, which is what the symbols name.
class BootProfile {
public:
    BootProfile(const LoaderMap& loader, uint32_t image_size) : loader_(loader), image_size_(image_size) {}

    void block(uint32_t address, uint32_t count, uint32_t sp) {
        uint32_t link = address;
        if (!at_link_) {
            if (address >= LINK_ADDRESS && address - LINK_ADDRESS < image_size_)
                at_link_ = true;
            else if (address >= LOAD_ADDRESS && address - LOAD_ADDRESS < image_size_)
                link = address - LOAD_ADDRESS + LINK_ADDRESS;
        }
        if (at_link_) min_sp = std::min(min_sp, sp);  // before that sp is not yet the boot stack's
        if (link == loader_.printf_entry) printf_calls++;
        attribute(link, count);
    }

    uint64_t by_phase[kPhaseCount] = {};
    uint32_t min_sp = 0xffffffff;
    uint64_t printf_calls = 0;
    std::map<std::string, uint64_t> unknown_blocks;
    std::map<std::string, uint64_t> decode_by_function;  // where the decode's instructions go

private:
    void attribute(uint32_t link, uint32_t count) {
        auto cached = range_cache_.find(link);
        const Range* range = nullptr;
        if (cached != range_cache_.end()) {
            range = cached->second;
        } else {
            const auto& ranges = loader_.ranges;
            auto it = std::upper_bound(ranges.begin(), ranges.end(), link,
                                       [](uint32_t pc, const Range& r) { return pc < r.begin; });
            if (it != ranges.begin() && link < std::prev(it)->end) range = &*std::prev(it);
            range_cache_.emplace(link, range);
        }
        if (!range || (range->phase == kUnknown && !range->glue)) {
            by_phase[kUnknown] += count;
            unknown_blocks[range ? range->name : hex(link)] += count;
            return;
        }
        if (range->starts) current_ = range->phase;
        const Phase phase = range->glue ? current_ : range->phase;
        by_phase[phase] += count;
        if (phase == kDecode) decode_by_function[range->name] += count;
    }

    const LoaderMap& loader_;
    const uint32_t image_size_;
    bool at_link_ = false;
    Phase current_ = kMain;
    std::unordered_map<uint32_t, const Range*> range_cache_;
};

std::string first_difference(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual) {
    if (expected == actual) return "";
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) at++;
    return "output differs from the kernel at offset " + std::to_string(at) + " (expected " +
           std::to_string(expected.size()) + " bytes)";
}

struct PeerResult {
    std::string name;
    std::string program;  // the file's name without directory and .elf, for the summary
    uint64_t instructions;
    uint32_t code_bytes;  // the program's .text
};

// A variant is another build of the peer whose name begins with the same word.
std::string first_word(const std::string& name) { return name.substr(0, name.find_first_of(" ,")); }

// Loads the program into a fresh board, calls its bench_decode on `payload` and checks what
// it wrote.
PeerResult run_peer(const std::string& name, const std::string& path, const std::vector<uint8_t>& payload,
                    const std::vector<uint8_t>& kernel) {
    rig::Rig board;
    elf::File program = elf::read_file(path);
    for (const auto& segment : program.segments()) {
        // The linker's ABI-flags segment lies outside RAM and holds no code.
        if (segment.type != elf::kPtLoad || segment.vaddr < rig::kCachedBase ||
            segment.vaddr - rig::kCachedBase >= board.ram_bytes())
            continue;
        board.write(segment.vaddr, program.contents(segment));
        board.fill(segment.vaddr + segment.filesz, segment.memsz - segment.filesz, 0);
    }
    auto entry = program.symbol_value("bench_decode");
    if (!entry) fail(path + ": no bench_decode");
    board.write(kPeerStream, payload);
    rig::CallOptions options;
    options.budget = kBudget;
    const rig::CallResult call = board.call(
        *entry, {kPeerStream, static_cast<uint32_t>(payload.size()), KERNEL_ADDRESS, kPeerWorkspace}, options);
    if (!call.returned()) fail(name + ": " + call.outcome.describe());
    if (call.v0 != kernel.size()) fail(name + ": bench_decode returned " + std::to_string(static_cast<int32_t>(call.v0)));
    std::string bad = first_difference(kernel, board.read(KERNEL_ADDRESS, kernel.size()));
    if (!bad.empty()) fail(name + ": " + bad);
    const elf::Section* text = program.section(".text");
    std::string stem = path.substr(path.find_last_of('/') + 1);
    stem = stem.substr(0, stem.rfind(".elf"));
    return {name, stem, call.outcome.instructions, text ? text->size : 0};
}

}  // namespace

int main(int argc, char** argv) {
    std::string image_path, linked_path, kernel_path, summary_path;
    std::vector<std::pair<std::string, std::string>> peers, variants;
    bool sizes = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--image") image_path = value();
        else if (arg == "--linked") linked_path = value();
        else if (arg == "--kernel") kernel_path = value();
        else if (arg == "--sizes") sizes = true;
        else if (arg == "--summary") summary_path = value();
        else if (arg == "--peer" || arg == "--variant") {
            std::string v = value();
            size_t eq = v.find('=');
            if (eq == std::string::npos) fail(arg + " takes NAME=PROGRAM.elf");
            (arg == "--peer" ? peers : variants).emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else fail("unknown argument " + arg);
    }
    if (image_path.empty() || linked_path.empty() || kernel_path.empty())
        fail("usage: bench-emu --image loader.bin --linked loader-linked.elf --kernel KERNEL "
             "[--peer NAME=ELF ...] [--variant NAME=ELF ...] [--sizes] [--summary FILE]");
    for (const auto& variant : variants) {
        auto same = [&](const auto& peer) { return first_word(peer.first) == first_word(variant.first); };
        if (std::none_of(peers.begin(), peers.end(), same))
            fail("--variant " + variant.first + ": its name must begin with the first word of a peer's name");
    }

    try {
        const std::vector<uint8_t> image = rig::load_image_file(image_path);
        const std::vector<uint8_t> kernel = whole_file::read(kernel_path);
        const LoaderMap loader = read_loader_map(linked_path);
        const uint32_t payload_offset = loader.payload_start - LINK_ADDRESS;
        if (payload_offset + payload_format::kHeaderSize > image.size())
            fail(image_path + " does not match " + linked_path);
        const std::vector<uint8_t> payload(image.begin() + payload_offset, image.end());
        const uint32_t kernel_size = static_cast<uint32_t>(payload_format::size_field(payload.data()));
        if (kernel_size != kernel.size()) fail("the payload's size field does not match " + kernel_path);

        // The whole boot, with the boot stack painted so that the deepest byte written shows.
        rig::Rig board;
        const uint32_t stack_bottom = loader.bss_end;
        board.fill(stack_bottom, loader.stack_top - stack_bottom, kStackPaint);
        BootProfile boot(loader, static_cast<uint32_t>(image.size()));
        rig::BootOptions options;
        options.budget = kBudget;
        options.observe = [&](uint32_t address, uint32_t count) { boot.block(address, count, board.gpr(rig::reg::sp)); };
        const rig::Outcome outcome = board.boot(image, options);
        if (outcome.end != rig::End::kKernelEntered)
            fail("the boot did not reach the kernel: " + outcome.describe() + "\n" + board.console());
        const std::string bad = first_difference(kernel, board.read(KERNEL_ADDRESS, kernel.size()));
        if (!bad.empty()) fail("image: " + bad);
        const std::vector<uint8_t> stack = board.read(stack_bottom, loader.stack_top - stack_bottom);
        uint32_t deepest_written = loader.stack_top;
        for (size_t i = 0; i < stack.size(); i++)
            if (stack[i] != kStackPaint) {
                deepest_written = stack_bottom + static_cast<uint32_t>(i);
                break;
            }

        // The peers and the variants, on the same stream into the same kernel area.
        std::vector<PeerResult> results, variant_results;
        for (const auto& [name, path] : peers) results.push_back(run_peer(name, path, payload, kernel));
        for (const auto& [name, path] : variants) variant_results.push_back(run_peer(name, path, payload, kernel));

        // --- Tables ---
        const double bytes = kernel_size;
        const uint64_t all = outcome.instructions;
        std::printf("### Whole boot, load address to kernel entry\n\n");
        std::printf("Output: %s bytes from a %s-byte payload (%s:1); %s instructions in all, %s per output byte; "
                    "console: %zu bytes.\n\n",
                    grouped(kernel_size).c_str(), grouped(payload.size()).c_str(),
                    fixed(bytes / payload.size(), 2).c_str(), grouped(all).c_str(), fixed(all / bytes, 2).c_str(),
                    board.console().size());
        std::printf("| phase | instructions | share | per output byte |\n|---|---:|---:|---:|\n");
        for (int p = 0; p < kPhaseCount; p++) {
            if (p == kUnknown && boot.by_phase[p] == 0) continue;
            std::string name = kPhaseNames[p];
            if (p == kConsole && boot.printf_calls)
                name += " (" + std::to_string(boot.printf_calls) + " calls of console_printf)";
            std::printf("| %s | %s | %s%% | %s |\n", name.c_str(), grouped(boot.by_phase[p]).c_str(),
                        fixed(100.0 * boot.by_phase[p] / all, 3).c_str(), fixed(boot.by_phase[p] / bytes, 4).c_str());
        }
        std::printf("| **all** | **%s** | 100%% | %s |\n\n", grouped(all).c_str(), fixed(all / bytes, 4).c_str());
        for (const auto& [where, count] : boot.unknown_blocks)
            std::printf("- not attributed: %s, %s instructions\n", where.c_str(), grouped(count).c_str());
        if (!boot.unknown_blocks.empty()) std::printf("\n");

        const uint32_t stack_size = loader.stack_top - stack_bottom;
        const uint32_t deepest_sp = loader.stack_top - boot.min_sp, deepest_byte = loader.stack_top - deepest_written;
        std::printf("Stack, below _stack_top: the deepest sp at a block start %s bytes (%s of the %s-byte boot "
                    "stack), the deepest byte written %s bytes (%s).\n\n",
                    grouped(deepest_sp).c_str(), fixed(static_cast<double>(deepest_sp) / stack_size, 3).c_str(),
                    grouped(stack_size).c_str(), grouped(deepest_byte).c_str(),
                    fixed(static_cast<double>(deepest_byte) / stack_size, 3).c_str());

        std::printf("The decode phase by function:\n\n| function | instructions | share of the decode |\n"
                    "|---|---:|---:|\n");
        std::vector<std::pair<uint64_t, std::string>> by_function;
        for (const auto& [name, count] : boot.decode_by_function) by_function.emplace_back(count, name);
        std::sort(by_function.rbegin(), by_function.rend());
        for (const auto& [count, name] : by_function)
            std::printf("| %s | %s | %s%% |\n", name.c_str(), grouped(count).c_str(),
                        fixed(100.0 * count / boot.by_phase[kDecode], 4).c_str());
        std::printf("\n");

        const uint64_t ours = boot.by_phase[kDecode];
        if (!results.empty()) {
            uint64_t best_peer = results.front().instructions;
            for (const auto& r : results) best_peer = std::min(best_peer, r.instructions);
            std::string best_name = "ours";
            uint64_t best = ours;
            for (const auto& r : results)
                if (r.instructions < best) best = r.instructions, best_name = r.name;
            std::printf("### Decode, instructions per output byte\n\n");
            std::printf("| decoder | instructions | per output byte | ratio to the best peer |\n|---|---:|---:|---:|\n");
            auto row = [&](const std::string& name, uint64_t n) {
                std::printf("| %s | %s | %s | %s |\n", name.c_str(), grouped(n).c_str(), fixed(n / bytes, 3).c_str(),
                            fixed(static_cast<double>(n) / best_peer, 4).c_str());
            };
            row("ours: the image's decode step (decompress_kernel over LzmaDec_DecodeToDic)", ours);
            for (const auto& r : results) row(r.name, r.instructions);
            std::printf("\n");
            for (const auto& r : results)
                std::printf("- ours against %s: %s%s instructions, %+.4f%%\n", r.name.c_str(),
                            ours < r.instructions ? "-" : "+",
                            grouped(ours < r.instructions ? r.instructions - ours : ours - r.instructions).c_str(),
                            100.0 * (static_cast<double>(ours) - r.instructions) / r.instructions);
            std::printf("- fewest instructions: %s\n", best_name.c_str());
            std::printf("- goal, no more instructions per output byte than the best peer: %s (ours %s, best peer %s)\n",
                        ours <= best_peer ? "met" : "NOT met", fixed(ours / bytes, 3).c_str(),
                        fixed(best_peer / bytes, 3).c_str());
            for (const auto& r : results) {
                if (r.name.compare(0, 10, "LzmaDecode") != 0) continue;
                const double cost = 100.0 * (static_cast<double>(ours) - r.instructions) / r.instructions;
                std::printf("- goal, the set-up around LzmaDec costs under 2%% against LzmaDecode: %s (%+.4f%%)\n",
                            cost < 2.0 ? "met" : "NOT met", cost);
            }
            std::printf("\n");
        }
        if (!variant_results.empty()) {
            std::printf("### What the decoders' flags are worth\n\n");
            std::printf("The peers again, each with its decoder's C file compiled with one more option (the last -O "
                        "wins); not peers, since their flags differ from the image's.\n\n");
            std::printf("| program | instructions | per output byte | program code bytes |\n|---|---:|---:|---:|\n");
            auto row = [&](const std::string& name, const PeerResult& r) {
                std::printf("| %s | %s | %s | %s |\n", name.c_str(), grouped(r.instructions).c_str(),
                            fixed(r.instructions / bytes, 3).c_str(), grouped(r.code_bytes).c_str());
            };
            std::string lines;
            for (const auto& base : results) {
                bool shown = false;
                for (const auto& r : variant_results) {
                    if (first_word(r.name) != first_word(base.name)) continue;
                    if (!shown) row(base.name + ", with the image's flags", base), shown = true;
                    row(r.name, r);
                    char line[256];
                    std::snprintf(line, sizeof line, "- %s: %+.3f%% instructions, %+d code bytes against the image's "
                                  "flags\n", r.name.c_str(),
                                  100.0 * (static_cast<double>(r.instructions) - base.instructions) / base.instructions,
                                  static_cast<int>(r.code_bytes) - static_cast<int>(base.code_bytes));
                    lines += line;
                }
            }
            std::printf("\n%s\n", lines.c_str());
        }
        if (sizes) {
            std::printf("### Image size\n\n");
            std::printf("Code (startup to _code_end): %s bytes; read-only strings (.rodata): %s bytes.\n\n",
                        grouped(loader.code_end - LINK_ADDRESS).c_str(), grouped(loader.rodata_size).c_str());
            std::printf("| part of the code | bytes |\n|---|---:|\n");
            for (const auto& [part, size] : loader.code_by_part)
                std::printf("| %s | %s |\n", part.c_str(), grouped(size).c_str());
            std::printf("\n");
        }
        if (!summary_path.empty()) {
            std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(summary_path.c_str(), "w"), std::fclose);
            if (!out) fail("cannot write " + summary_path);
            std::fprintf(out.get(), "kernel_bytes %u\npayload_bytes %zu\nratio %s\nboot_instructions %llu\n",
                         kernel_size, payload.size(), fixed(bytes / payload.size(), 2).c_str(),
                         static_cast<unsigned long long>(all));
            std::fprintf(out.get(), "boot_per_byte %s\ndecode_per_byte %s\n", fixed(all / bytes, 2).c_str(),
                         fixed(ours / bytes, 2).c_str());
            for (const auto* group : {&results, &variant_results})
                for (const auto& r : *group)
                    std::fprintf(out.get(), "per_byte_%s %s\n", r.program.c_str(), fixed(r.instructions / bytes, 2).c_str());
        }
    } catch (const std::exception& e) {  // the file reader's, the rig's and the ELF reader's errors
        fail(e.what());
    }
    return 0;
}
