// boot-sim: boots a loader image on the emulated board and prints what its serial console
// shows (raw, to stdout), then a short report on stderr. Exits 0 when the kernel was entered,
// 1 when the boot ended before it, 2 on bad input (command_line.h).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "command_line.h"
#include "hex.h"
#include "rig.h"

namespace {

constexpr const char* kUsage =
    "usage: boot-sim [--entry ADDR] [--ram MB] [--a0 WORD] [--a1 WORD] [--a2 WORD] [--a3 WORD]\n"
    "                [--linked LOADER-LINKED.ELF] [--thre-hold K] [--budget N] IMAGE\n"
    "  IMAGE is loader.elf (its loadable segment) or loader.bin (flat); ADDR defaults to 0x80060000,\n"
    "  MB to 64; N instructions (2000000000) bound the whole run, the kernel then runs at most 1000000\n";

const command_line::Program program("boot-sim", kUsage);

// Instructions the kernel may run after its entry: enough for the test kernel's report.
constexpr uint64_t kKernelBudget = 1'000'000;
// The loader's entry code (`startup`, 64 instructions) comes first in every image: a file
// shorter than that is no loader image.
constexpr size_t kEntryCodeBytes = 256;

// "name+0x10" for an address in the loader's code, from the linked program's symbols.
std::string code_name(const rig::Symbols& symbols, uint32_t code_end, uint32_t address) {
    if (address < LINK_ADDRESS || address >= code_end) return "";
    const std::string* best = nullptr;
    uint32_t best_value = 0;
    for (const auto& [name, value] : symbols.values) {
        if (value <= address && value >= LINK_ADDRESS && value < code_end && (!best || value > best_value)) {
            best = &name;
            best_value = value;
        }
    }
    if (!best) return "";
    char offset[16];
    std::snprintf(offset, sizeof offset, "+0x%x", address - best_value);
    return " (" + *best + offset + ")";  // every function of the loader has its C name
}

// How the run ended once the kernel was running. The simulator models the board's RAM and
// UART only, so a real kernel soon reaches something else: that ends the simulation, not the
// boot, and the report must not read as the loader's failure.
std::string after_entry(const rig::Outcome& o, uint32_t ram_bytes) {
    const std::string succeeded = "\n  the loader's part succeeded: it entered the kernel";
    if (o.end == rig::End::kFault && o.unmapped_address) {
        const uint32_t address = *o.unmapped_address;
        std::string what = o.error == UC_ERR_WRITE_UNMAPPED   ? "wrote to "
                           : o.error == UC_ERR_FETCH_UNMAPPED ? "fetched an instruction from "
                                                              : "read from ";
        what += hex(address);
        if (address >= rig::kCachedBase && address < rig::kUncachedBase + 0x20000000u)
            what += " (physical " + hex(address & 0x1fffffff) + ")";
        if (o.error != UC_ERR_FETCH_UNMAPPED) what += " at pc " + hex(o.pc);
        return "then the kernel " + what + ", which the simulator does not model: it models only RAM (physical " +
               hex(0) + ".." + hex(ram_bytes - 1) + ") and the UART (physical " + hex(rig::kUartBase & 0x1fffffff) +
               ")" + succeeded;
    }
    if (o.end == rig::End::kFault && o.exception >= 0)
        return "then the kernel raised exception " + std::to_string(o.exception) + " at pc " + hex(o.pc) +
               ", which the simulator does not model: it delivers no exception to guest code" + succeeded;
    if (o.end == rig::End::kBudgetExhausted)
        return "then the kernel ran until the instruction budget was used up (last block " + hex(o.last_block) + ")" +
               succeeded;
    return "then the kernel: " + o.describe();
}

}  // namespace

int main(int argc, char** argv) {
    rig::BootOptions options;
    options.kernel_budget = kKernelBudget;
    uint64_t ram_mb = rig::kDefaultRamBytes >> 20;
    uint32_t thre_hold = 0;
    std::string linked, image_path;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") program.help();
        if (arg.size() < 2 || arg[0] != '-') {
            if (!image_path.empty()) program.bad_input("more than one image: " + image_path + " and " + arg);
            image_path = arg;
        } else if (arg == "--entry") {
            const char* text = program.value(i, argc, argv);
            options.entry = static_cast<uint32_t>(program.number(arg, text, 0xffffffff));
            const bool in_window = options.entry >= rig::kCachedBase && options.entry < rig::kUncachedBase + 0x20000000u;
            if (options.entry % 4 != 0 || !in_window)
                program.bad_input(arg + " " + text + " is not a word address in the cached or uncached window");
        } else if (arg == "--ram") {
            const char* text = program.value(i, argc, argv);
            ram_mb = program.number(arg, text, rig::kMaxRamBytes >> 20);
            if (ram_mb == 0) program.bad_input(arg + " " + text + " is below 1");
        } else if (arg.size() == 4 && arg.compare(0, 3, "--a") == 0 && arg[3] >= '0' && arg[3] <= '3') {
            const char* text = program.value(i, argc, argv);
            options.args[arg[3] - '0'] = static_cast<uint32_t>(program.number(arg, text, 0xffffffff));
        } else if (arg == "--linked") {
            linked = program.value(i, argc, argv);
        } else if (arg == "--thre-hold") {
            thre_hold = static_cast<uint32_t>(program.number(arg, program.value(i, argc, argv), 0xffffffff));
        } else if (arg == "--budget") {
            options.budget = program.number(arg, program.value(i, argc, argv), UINT64_MAX);
        } else {
            program.unknown_option(arg);
        }
    }
    if (image_path.empty()) program.bad_input("no image given (see --help)");
    const uint32_t ram_bytes = static_cast<uint32_t>(ram_mb << 20);

    // The inputs, all checked before the run: what goes wrong after it is the boot's own.
    std::vector<uint8_t> image;
    rig::Symbols symbols;
    uint32_t code_end = LINK_ADDRESS;
    try {
        image = rig::load_image_file(image_path);
        if (!linked.empty()) symbols = rig::load_symbols(linked);
    } catch (const rig::Error& e) {
        program.bad_input(e.what());
    }
    if (image.empty()) program.bad_input(image_path + ": empty file");
    if (image.size() < kEntryCodeBytes)
        program.bad_input(image_path + ": " + std::to_string(image.size()) +
                          " bytes, too small to hold the loader's entry code (" + std::to_string(kEntryCodeBytes) +
                          " bytes)");
    const uint32_t window = options.entry >= rig::kUncachedBase ? rig::kUncachedBase : rig::kCachedBase;
    const uint32_t offset = options.entry - window;  // into RAM
    if (offset > ram_bytes || image.size() > ram_bytes - offset)
        program.bad_input(image_path + ": " + std::to_string(image.size()) + " bytes at " + hex(options.entry) +
                          " do not fit in " + std::to_string(ram_mb) + " MB of RAM");
    if (!linked.empty()) {
        // With the linked program's symbols the loader's cache, sync and mtc0 records come
        // along, and where the boot ended gets a name.
        const auto found = symbols.find("_code_end");
        if (!found) program.bad_input(linked + ": no symbol _code_end: not a linked loader program");
        code_end = *found;
        if (code_end < LINK_ADDRESS || code_end - LINK_ADDRESS > image.size())
            program.bad_input(linked + ": its code ends at " + hex(code_end) + ", outside " + image_path + " (" +
                              std::to_string(image.size()) + " bytes from " + hex(LINK_ADDRESS) + ")");
        options.code_size = code_end - LINK_ADDRESS;
    }

    try {
        rig::Rig board(ram_bytes);
        board.set_thre_hold(thre_hold);
        rig::Outcome outcome = board.boot(image, options);

        std::fwrite(board.console().data(), 1, board.console().size(), stdout);
        std::fflush(stdout);

        std::string report;
        if (outcome.kernel_entry) {
            const rig::Registers& k = *outcome.kernel_entry;
            report += "boot-sim: kernel entered at " + hex(k.pc) + "\n";
            report += "  a0 " + hex(k.gpr[rig::reg::a0]) + "  a1 " + hex(k.gpr[rig::reg::a1]) + "  a2 " +
                      hex(k.gpr[rig::reg::a2]) + "  a3 " + hex(k.gpr[rig::reg::a3]) + "  sp " +
                      hex(k.gpr[rig::reg::sp]) + "\n";
            if (auto r = rig::read_kernel_report(board)) {
                report += "  the kernel received: a0 " + hex(r->args[0]) + "  a1 " + hex(r->args[1]) + "  a2 " +
                          hex(r->args[2]) + "  a3 " + hex(r->args[3]) + "  sp " + hex(r->sp) + "\n";
                report += "                      Status " + hex(r->status) + "  Config " + hex(r->config) +
                          "  Cause " + hex(r->cause) + "\n";
            }
            report += "  " + after_entry(outcome, ram_bytes) + "\n";
        } else {
            report += "boot-sim: " + outcome.describe() + code_name(symbols, code_end, outcome.pc) + "\n";
        }
        report += "  " + std::to_string(outcome.instructions) + " instructions executed\n";
        if (options.code_size) {
            report += "  the loader issued " + std::to_string(board.cache_ops().size()) + " cache operations, " +
                      std::to_string(board.syncs().size()) + " syncs and " + std::to_string(board.mtc0s().size()) +
                      " coprocessor 0 writes\n";
        }
        const auto& violations = board.uart_violations();
        if (!violations.empty()) {
            report += "  " + std::to_string(violations.size()) + " UART access violation(s), the first: " +
                      violations.front().describe() + "\n";
        }
        std::fputs(report.c_str(), stderr);
        return outcome.kernel_entry && violations.empty() ? 0 : command_line::kExitFailed;
    } catch (const rig::Error& e) {
        program.failed(e.what());  // the rig itself, after the inputs passed
    }
}
