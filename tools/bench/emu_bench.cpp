// bench-emu: what a boot costs on the emulated 24Kc, in executed instructions (counted per
// translated block, so the same image and payload always give the same figures).
//
//   bench-emu --image loader.bin --linked loader-linked.elf --kernel KERNEL.bin
//             [--peer NAME=PROGRAM.elf ...] [--variant NAME=PROGRAM.elf ...]
//
// Boots the image from its load address to the kernel entry and splits the instructions into
// the boot's phases by the symbols of the linked program; then calls each peer program's
// `bench_decode(stream, stream_size, out, workspace)` on the same payload (the image's own
// bytes after its code and strings) and counts its instructions. Every decoder's output is
// checked against KERNEL.bin. Variants are peer programs built with other flags: they are
// shown apart and are not peers. Prints Markdown tables on stdout.
#include <cxxabi.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "elf.h"
#include "memory_map.h"

namespace {

constexpr uint32_t kRamBase = 0x80000000;
constexpr uint32_t kRamBytes = 128u << 20;
constexpr uint32_t kUartLsr = 0x14;
constexpr uint32_t kLsrIdle = 0x60;          // THRE and TEMT: the UART always takes a byte
constexpr uint32_t kHaltWord = 0x1000ffff;   // b . (beq $0, $0, -1)
constexpr uint64_t kBudget = 6'000'000'000;  // instructions; far above any decode here
constexpr uint8_t kStackPaint = 0xa5;

// Where a peer program's call finds its data; the output is the kernel area, as for the image.
constexpr uint32_t kPeerStream = 0x82000000;
constexpr uint32_t kPeerWorkspace = 0x82800000;
constexpr uint32_t kPeerStackTop = 0x87ff0000;
constexpr uint32_t kPeerReturn = 0x80000100;  // unused RAM: reaching it ends the call

// Reference image: the sizes that ours is compared with.
constexpr uint32_t kReferenceCode = 5360;
constexpr uint32_t kReferenceStrings = 284;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "bench-emu: %s\n", message.c_str());
    std::exit(1);
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void check(uc_err err, const char* what) {
    if (err != UC_ERR_OK) fail(std::string(what) + ": " + uc_strerror(err));
}

std::string demangle(const std::string& name) {
    int status = 0;
    char* text = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    if (status != 0 || !text) return name;
    std::string out = text;
    std::free(text);
    return out;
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

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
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
    "console output (10 messages)",
    "hand-over to the kernel",
    "code outside any known function",
};

// A stretch of the loader's code (link addresses) and what its instructions count as.
struct Range {
    uint32_t begin, end;
    Phase phase;
    bool glue;         // counts as the phase that the boot is in, whatever `phase` says
    bool starts;       // entering it moves the boot into `phase`
    std::string name;  // for the unknown-code report
};

// Where each function's instructions go, by name (demangled, before its parameter list).
// Functions that serve several phases (boot_main itself, the fixed-address getters, memcpy)
// are glue: they count as the phase that the boot is in when they run.
Range classify(const std::string& raw, uint32_t begin, uint32_t end) {
    std::string name = demangle(raw);
    const std::string anonymous = "(anonymous namespace)::";
    std::string base = name.compare(0, anonymous.size(), anonymous) == 0 ? name.substr(anonymous.size()) : name;
    base = base.substr(0, base.find('('));
    auto is = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (base == n) return true;
        return false;
    };
    Range r{begin, end, kUnknown, false, false, name};
    if (is({"uart_put_char", "console_write", "format_number", "lp_Print", "reverse", "fatal_stop", "console_halt",
            "uart_read_lsr", "uart_write_thr"}) ||
        base.find("console_printf") != std::string::npos) {
        r.phase = kConsole;
    } else if (is({"read_payload_header", "next_payload_byte"})) {
        r.phase = kHeader, r.starts = true;
    } else if (base == "decompress_kernel" || base.compare(0, 8, "LzmaDec_") == 0 || base == "LzmaDecode") {
        r.phase = kDecode, r.starts = true;
    } else if (is({"hw_writeback_line"})) {
        r.phase = kKernelWriteback, r.starts = true;
    } else if (is({"hw_enter_kernel", "hw_halt"})) {
        r.phase = kHandOver, r.starts = true;
    } else if (is({"boot_main", "platform_payload_start", "platform_payload_end", "platform_kernel_area",
                   "platform_workspace", "memcpy", "memset"})) {
        r.glue = true;
    }
    return r;
}

struct LoaderMap {
    std::vector<Range> ranges;  // sorted by begin, not overlapping
    std::map<std::string, uint32_t> symbols;
    uint32_t code_end = 0, rodata_size = 0;
    uint32_t bss_end = 0, stack_top = 0;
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
    map.code_end = sym("_code_end");
    map.bss_end = sym("_bss_end");
    map.stack_top = sym("_stack_top");
    if (const elf::Section* rodata = file.section(".rodata")) map.rodata_size = rodata->size;

    const uint32_t startup = sym("startup");
    const uint32_t copy = sym("copy"), writeback = sym("writeback"), clear_bss = sym("clear_bss");
    for (const auto& s : file.symbols()) {
        if (s.type() != 2 /* STT_FUNC */ || s.size == 0 || s.value == startup) continue;
        map.ranges.push_back(classify(s.name, s.value, s.value + s.size));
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

// --- The emulated board -----------------------------------------------------------------

struct Run {
    // Boot: phases by pc; call: everything counts as one.
    const LoaderMap* loader = nullptr;
    uint32_t load_begin = 0, load_end = 0;  // the image's first copy (run before relocation)
    bool at_link = false;
    Phase current = kMain;
    std::unordered_map<uint32_t, const Range*> range_cache;
    uint64_t by_phase[kPhaseCount] = {};
    uint32_t min_sp = 0xffffffff;
    std::map<std::string, uint64_t> unknown_blocks;
    std::map<std::string, uint64_t> decode_by_function;  // where the decode's instructions go

    uint32_t stop_at = 0;  // a call's return address; 0 for a boot
    uint64_t instructions = 0;
    uint32_t last_block = 0;
    std::string end;       // why the run ended
};

class Board {
public:
    Board() {
        check(uc_open(UC_ARCH_MIPS, static_cast<uc_mode>(UC_MODE_MIPS32 | UC_MODE_BIG_ENDIAN), &uc_), "uc_open");
        check(uc_ctl_set_cpu_model(uc_, UC_CPU_MIPS32_24KC), "selecting the 24Kc");
        check(uc_mem_map(uc_, kRamBase, kRamBytes, UC_PROT_ALL), "mapping RAM");
        check(uc_mmio_map(uc_, UART_BASE, 0x1000, on_uart_read, this, on_uart_write, this), "mapping the UART");
        check(uc_hook_add(uc_, &hook_, UC_HOOK_BLOCK, reinterpret_cast<void*>(on_block), this, 1, 0), "block hook");
    }
    ~Board() { uc_close(uc_); }

    void write(uint32_t address, const void* data, size_t size) {
        if (size) check(uc_mem_write(uc_, address, data, size), "writing RAM");
    }
    void write(uint32_t address, const std::vector<uint8_t>& bytes) { write(address, bytes.data(), bytes.size()); }
    std::vector<uint8_t> read(uint32_t address, size_t size) {
        std::vector<uint8_t> bytes(size);
        if (size) check(uc_mem_read(uc_, address, bytes.data(), size), "reading RAM");
        return bytes;
    }
    void set(int reg, uint32_t value) { check(uc_reg_write(uc_, reg, &value), "writing a register"); }
    uint32_t get(int reg) {
        uint32_t value = 0;
        uc_reg_read(uc_, reg, &value);
        return value;
    }
    const std::string& console() const { return console_; }

    void run(Run& run, uint32_t begin) {
        run_ = &run;
        uc_err err = uc_emu_start(uc_, begin, 0xffffffff, 0, 0);  // never an end pc: hooks stop it
        run_ = nullptr;
        if (err != UC_ERR_OK) run.end = std::string("emulator fault: ") + uc_strerror(err);
        if (run.end.empty()) run.end = "emulator stopped at pc " + hex(get(UC_MIPS_REG_PC));
    }

private:
    static uint64_t on_uart_read(uc_engine*, uint64_t offset, unsigned, void*) {
        return offset == kUartLsr ? kLsrIdle : 0;
    }
    static void on_uart_write(uc_engine*, uint64_t offset, unsigned, uint64_t value, void* self) {
        if (offset == 0) static_cast<Board*>(self)->console_.push_back(static_cast<char>(value));
    }

    void stop(const std::string& why) {
        run_->end = why;
        uc_emu_stop(uc_);
    }

    static void on_block(uc_engine*, uint64_t address64, uint32_t size, void* self) {
        Board& board = *static_cast<Board*>(self);
        Run& run = *board.run_;
        if (!run.end.empty()) return;
        const uint32_t address = static_cast<uint32_t>(address64);
        const uint32_t count = size / 4;

        if (run.stop_at) {
            if (address == run.stop_at) return board.stop("returned");
        } else {
            uint32_t link = address;
            if (!run.at_link) {
                if (address >= LINK_ADDRESS && address < LINK_ADDRESS + (run.load_end - run.load_begin))
                    run.at_link = true;
                else if (address >= run.load_begin && address < run.load_end)
                    link = address - run.load_begin + LINK_ADDRESS;
            }
            if (run.at_link && address == KERNEL_ADDRESS) return board.stop("kernel entered");
            board.attribute(run, link, count);
            if (run.at_link) run.min_sp = std::min(run.min_sp, board.get(UC_MIPS_REG_SP));
        }
        if (address == run.last_block) {
            uint8_t word[4];
            uc_mem_read(board.uc_, address, word, 4);
            if ((uint32_t{word[0]} << 24 | word[1] << 16 | word[2] << 8 | word[3]) == kHaltWord)
                return board.stop("halted at " + hex(address));
        }
        run.last_block = address;
        run.instructions += count;
        if (run.instructions > kBudget) board.stop("instruction budget exhausted");
    }

    void attribute(Run& run, uint32_t link, uint32_t count) {
        auto cached = run.range_cache.find(link);
        const Range* range = nullptr;
        if (cached != run.range_cache.end()) {
            range = cached->second;
        } else {
            const auto& ranges = run.loader->ranges;
            auto it = std::upper_bound(ranges.begin(), ranges.end(), link,
                                       [](uint32_t pc, const Range& r) { return pc < r.begin; });
            if (it != ranges.begin() && link < std::prev(it)->end) range = &*std::prev(it);
            run.range_cache.emplace(link, range);
        }
        if (!range || (range->phase == kUnknown && !range->glue)) {
            run.by_phase[kUnknown] += count;
            run.unknown_blocks[range ? range->name : hex(link)] += count;
            return;
        }
        if (range->starts) run.current = range->phase;
        const Phase phase = range->glue ? run.current : range->phase;
        run.by_phase[phase] += count;
        if (phase == kDecode) run.decode_by_function[range->name] += count;
    }

    uc_engine* uc_ = nullptr;
    uc_hook hook_{};
    Run* run_ = nullptr;
    std::string console_;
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
    uint64_t instructions;
    uint32_t code_bytes;  // the program's .text
};

// Calls the program's bench_decode on `payload` and checks what it wrote.
PeerResult run_peer(const std::string& name, const std::string& path, const std::vector<uint8_t>& payload,
                    const std::vector<uint8_t>& kernel) {
    Board board;
    elf::File program = elf::read_file(path);
    for (const auto& segment : program.segments()) {
        // The linker's ABI-flags segment lies outside RAM and holds no code.
        if (segment.type != elf::kPtLoad || segment.vaddr < kRamBase || segment.vaddr - kRamBase >= kRamBytes) continue;
        board.write(segment.vaddr, program.contents(segment));
        if (segment.memsz > segment.filesz)
            board.write(segment.vaddr + segment.filesz, std::vector<uint8_t>(segment.memsz - segment.filesz, 0));
    }
    auto entry = program.symbol_value("bench_decode");
    if (!entry) fail(path + ": no bench_decode");
    board.write(kPeerStream, payload);
    board.set(UC_MIPS_REG_CP0_STATUS, 0x00400004);
    board.set(UC_MIPS_REG_A0, kPeerStream);
    board.set(UC_MIPS_REG_A1, static_cast<uint32_t>(payload.size()));
    board.set(UC_MIPS_REG_A2, KERNEL_ADDRESS);
    board.set(UC_MIPS_REG_A3, kPeerWorkspace);
    board.set(UC_MIPS_REG_SP, kPeerStackTop);
    board.set(UC_MIPS_REG_RA, kPeerReturn);
    Run call;
    call.stop_at = kPeerReturn;
    board.run(call, *entry);
    if (call.end != "returned") fail(name + ": " + call.end);
    const uint32_t v0 = board.get(UC_MIPS_REG_V0);
    if (v0 != kernel.size()) fail(name + ": bench_decode returned " + std::to_string(static_cast<int32_t>(v0)));
    std::string bad = first_difference(kernel, board.read(KERNEL_ADDRESS, kernel.size()));
    if (!bad.empty()) fail(name + ": " + bad);
    const elf::Section* text = program.section(".text");
    return {name, call.instructions, text ? text->size : 0};
}

}  // namespace

int main(int argc, char** argv) {
    std::string image_path, linked_path, kernel_path;
    std::vector<std::pair<std::string, std::string>> peers, variants;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--image") image_path = value();
        else if (arg == "--linked") linked_path = value();
        else if (arg == "--kernel") kernel_path = value();
        else if (arg == "--peer" || arg == "--variant") {
            std::string v = value();
            size_t eq = v.find('=');
            if (eq == std::string::npos) fail(arg + " takes NAME=PROGRAM.elf");
            (arg == "--peer" ? peers : variants).emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else fail("unknown argument " + arg);
    }
    if (image_path.empty() || linked_path.empty() || kernel_path.empty())
        fail("usage: bench-emu --image loader.bin --linked loader-linked.elf --kernel KERNEL [--peer NAME=ELF ...]");

    const std::vector<uint8_t> image = read_file(image_path);
    const std::vector<uint8_t> kernel = read_file(kernel_path);
    const LoaderMap loader = read_loader_map(linked_path);
    const uint32_t payload_offset = loader.symbols.at("_payload_start") - LINK_ADDRESS;
    const std::vector<uint8_t> payload(image.begin() + payload_offset, image.end());
    uint32_t kernel_size = 0;
    for (int i = 3; i >= 0; i--) kernel_size = kernel_size << 8 | payload.at(5 + i);
    if (kernel_size != kernel.size()) fail("the payload's size field does not match " + kernel_path);

    // The whole boot, with the boot stack painted so that the deepest byte written shows.
    Board board;
    const uint32_t stack_bottom = loader.bss_end;
    board.write(stack_bottom, std::vector<uint8_t>(loader.stack_top - stack_bottom, kStackPaint));
    board.write(LOAD_ADDRESS, image);
    board.set(UC_MIPS_REG_CP0_STATUS, 0x00400004);
    Run boot;
    boot.loader = &loader;
    boot.load_begin = LOAD_ADDRESS;
    boot.load_end = LOAD_ADDRESS + static_cast<uint32_t>(image.size());
    board.run(boot, LOAD_ADDRESS);
    if (boot.end != "kernel entered") fail("the boot did not reach the kernel: " + boot.end + "\n" + board.console());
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
    std::printf("### Whole boot, load address to kernel entry\n\n");
    std::printf("Output: %s bytes from a %s-byte payload; %s instructions in all; console: %zu bytes.\n\n",
                grouped(kernel_size).c_str(), grouped(payload.size()).c_str(), grouped(boot.instructions).c_str(),
                board.console().size());
    std::printf("| phase | instructions | share | per output byte |\n|---|---:|---:|---:|\n");
    for (int p = 0; p < kPhaseCount; p++) {
        if (p == kUnknown && boot.by_phase[p] == 0) continue;
        std::printf("| %s | %s | %s%% | %s |\n", kPhaseNames[p], grouped(boot.by_phase[p]).c_str(),
                    fixed(100.0 * boot.by_phase[p] / boot.instructions, 3).c_str(),
                    fixed(boot.by_phase[p] / bytes, 4).c_str());
    }
    std::printf("| **all** | **%s** | 100%% | %s |\n\n", grouped(boot.instructions).c_str(),
                fixed(boot.instructions / bytes, 4).c_str());
    for (const auto& [where, count] : boot.unknown_blocks)
        std::printf("- not attributed: %s, %s instructions\n", where.c_str(), grouped(count).c_str());

    std::printf("The decode phase by function:\n\n| function | instructions | share of the decode |\n|---|---:|---:|\n");
    std::vector<std::pair<uint64_t, std::string>> by_function;
    for (const auto& [name, count] : boot.decode_by_function) by_function.emplace_back(count, name);
    std::sort(by_function.rbegin(), by_function.rend());
    for (const auto& [count, name] : by_function)
        std::printf("| %s | %s | %s%% |\n", name.c_str(), grouped(count).c_str(),
                    fixed(100.0 * count / boot.by_phase[kDecode], 4).c_str());
    std::printf("\n");

    const uint64_t ours = boot.by_phase[kDecode];
    uint64_t best = ours;
    std::string best_name = "ours";
    for (const auto& r : results)
        if (r.instructions < best) best = r.instructions, best_name = r.name;
    uint64_t best_peer = 0;
    for (const auto& r : results)
        if (!best_peer || r.instructions < best_peer) best_peer = r.instructions;
    std::printf("### Decode, instructions per output byte\n\n");
    std::printf("| decoder | instructions | per output byte | ratio to the best peer |\n|---|---:|---:|---:|\n");
    auto row = [&](const std::string& name, uint64_t n) {
        std::printf("| %s | %s | %s | %s |\n", name.c_str(), grouped(n).c_str(), fixed(n / bytes, 3).c_str(),
                    best_peer ? fixed(static_cast<double>(n) / best_peer, 4).c_str() : "-");
    };
    row("ours: the image's decode step (decompress_kernel over LzmaDec_DecodeToDic)", ours);
    for (const auto& r : results) row(r.name, r.instructions);
    std::printf("\n");
    for (const auto& r : results)
        std::printf("- ours against %s: %s%s instructions, %+.4f%%\n", r.name.c_str(), ours < r.instructions ? "-" : "+",
                    grouped(ours < r.instructions ? r.instructions - ours : ours - r.instructions).c_str(),
                    100.0 * (static_cast<double>(ours) - r.instructions) / r.instructions);
    std::printf("- fewest instructions: %s\n", best_name.c_str());
    if (best_peer) {
        std::printf("- goal, no more instructions per output byte than the best peer: %s (ours %s, best peer %s)\n",
                    ours <= best_peer ? "met" : "NOT met", fixed(ours / bytes, 3).c_str(),
                    fixed(best_peer / bytes, 3).c_str());
    }
    for (const auto& r : results) {
        if (r.name.compare(0, 10, "LzmaDecode") != 0) continue;
        const double cost = 100.0 * (static_cast<double>(ours) - r.instructions) / r.instructions;
        std::printf("- goal, the set-up around LzmaDec costs under 2%% against LzmaDecode: %s (%+.4f%%)\n",
                    cost < 2.0 ? "met" : "NOT met", cost);
    }
    std::printf("\n");
    if (!variant_results.empty()) {
        std::printf("### What the decoder's flags are worth\n\n");
        std::printf("The LzmaDecode peer again, with LzmaDec.c compiled with one more option (the last -O wins); "
                    "not peers, since their flags differ from the image's.\n\n");
        std::printf("| program | instructions | per output byte | program code bytes |\n|---|---:|---:|---:|\n");
        for (const auto& r : results)
            if (r.name.compare(0, 10, "LzmaDecode") == 0)
                std::printf("| %s, as the image | %s | %s | %s |\n", r.name.c_str(), grouped(r.instructions).c_str(),
                            fixed(r.instructions / bytes, 3).c_str(), grouped(r.code_bytes).c_str());
        for (const auto& r : variant_results)
            std::printf("| %s | %s | %s | %s |\n", r.name.c_str(), grouped(r.instructions).c_str(),
                        fixed(r.instructions / bytes, 3).c_str(), grouped(r.code_bytes).c_str());
        std::printf("\n");
        for (const auto& base : results) {
            if (base.name.compare(0, 10, "LzmaDecode") != 0) continue;
            for (const auto& r : variant_results)
                std::printf("- %s: %+.3f%% instructions, %+d code bytes against the image's flags\n", r.name.c_str(),
                            100.0 * (static_cast<double>(r.instructions) - base.instructions) / base.instructions,
                            static_cast<int>(r.code_bytes) - static_cast<int>(base.code_bytes));
        }
        std::printf("\n");
    }

    std::printf("### Image size and stack\n\n");
    const uint32_t code = loader.code_end - LINK_ADDRESS;
    std::printf("| figure | ours | reference image | ratio |\n|---|---:|---:|---:|\n");
    std::printf("| code bytes (startup to _code_end) | %s | %s | %s |\n", grouped(code).c_str(),
                grouped(kReferenceCode).c_str(), fixed(static_cast<double>(code) / kReferenceCode, 3).c_str());
    std::printf("| read-only string bytes (.rodata) | %s | %s | %s |\n", grouped(loader.rodata_size).c_str(),
                grouped(kReferenceStrings).c_str(),
                fixed(static_cast<double>(loader.rodata_size) / kReferenceStrings, 3).c_str());
    const uint32_t stack_size = loader.stack_top - stack_bottom;
    std::printf("| deepest sp at a block start, below _stack_top | %s | - | %s of the 8 KiB stack |\n",
                grouped(loader.stack_top - boot.min_sp).c_str(),
                fixed(static_cast<double>(loader.stack_top - boot.min_sp) / stack_size, 3).c_str());
    std::printf("| deepest stack byte written, below _stack_top | %s | - | %s of the 8 KiB stack |\n\n",
                grouped(loader.stack_top - deepest_written).c_str(),
                fixed(static_cast<double>(loader.stack_top - deepest_written) / stack_size, 3).c_str());
    std::printf("| part of the code | bytes |\n|---|---:|\n");
    for (const auto& [part, size] : loader.code_by_part) std::printf("| %s | %s |\n", part.c_str(), grouped(size).c_str());
    std::printf("\n");
    return 0;
}
