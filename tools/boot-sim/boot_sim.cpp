// boot-sim: boots a loader image on the emulated board and prints what its serial console
// shows (raw, to stdout), then a short report on stderr. Exits 0 when the kernel was entered.
#include <cxxabi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rig.h"

namespace {

constexpr const char* kUsage =
    "usage: boot-sim [--entry ADDR] [--ram MB] [--a0 WORD] [--a1 WORD] [--a2 WORD] [--a3 WORD]\n"
    "                [--linked LOADER-LINKED.ELF] [--thre-hold K] [--budget N] IMAGE\n"
    "  IMAGE is loader.elf (its loadable segment) or loader.bin (flat); ADDR defaults to 0x80060000\n";

// Instructions the kernel may run after its entry: enough for the test kernel's report.
constexpr uint64_t kKernelBudget = 1'000'000;

[[noreturn]] void usage_error(const std::string& message) {
    std::fprintf(stderr, "boot-sim: %s\n%s", message.c_str(), kUsage);
    std::exit(2);
}

uint64_t parse_number(const std::string& option, const char* text, uint64_t max) {
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || v > max)
        usage_error("bad value for " + option + ": " + text);
    return v;
}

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
    int status = 0;
    char* demangled = abi::__cxa_demangle(best->c_str(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : *best;
    std::free(demangled);
    char offset[16];
    std::snprintf(offset, sizeof offset, "+0x%x", address - best_value);
    return " (" + name + offset + ")";
}

}  // namespace

int main(int argc, char** argv) {
    rig::BootOptions options;
    options.kernel_budget = kKernelBudget;
    uint64_t ram_mb = rig::kDefaultRamBytes >> 20;
    uint32_t thre_hold = 0;
    std::string linked, image_path;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg.rfind("--", 0) != 0) {
            if (!image_path.empty()) usage_error("more than one image: " + arg);
            image_path = arg;
            continue;
        }
        if (i + 1 >= argc) usage_error("missing value for " + arg);
        const char* value = argv[++i];
        if (arg == "--entry") {
            options.entry = static_cast<uint32_t>(parse_number(arg, value, 0xffffffff));
        } else if (arg == "--ram") {
            ram_mb = parse_number(arg, value, rig::kMaxRamBytes >> 20);
            if (ram_mb == 0) usage_error("--ram must be at least 1");
        } else if (arg.size() == 4 && arg.compare(0, 3, "--a") == 0 && arg[3] >= '0' && arg[3] <= '3') {
            options.args[arg[3] - '0'] = static_cast<uint32_t>(parse_number(arg, value, 0xffffffff));
        } else if (arg == "--linked") {
            linked = value;
        } else if (arg == "--thre-hold") {
            thre_hold = static_cast<uint32_t>(parse_number(arg, value, 0xffffffff));
        } else if (arg == "--budget") {
            options.budget = parse_number(arg, value, UINT64_MAX);
        } else {
            usage_error("unknown option " + arg);
        }
    }
    if (image_path.empty()) usage_error("no image given");

    try {
        std::vector<uint8_t> image = rig::load_image_file(image_path);
        rig::Symbols symbols;
        uint32_t code_end = LINK_ADDRESS;
        if (!linked.empty()) {
            // With the linked program's symbols the loader's cache, sync and mtc0 records come
            // along, and where the boot ended gets a name.
            symbols = rig::load_symbols(linked);
            code_end = symbols.at("_code_end");
            if (code_end < LINK_ADDRESS || code_end - LINK_ADDRESS > image.size())
                throw rig::Error(linked + " does not match " + image_path);
            options.code_size = code_end - LINK_ADDRESS;
        }
        rig::Rig board(static_cast<uint32_t>(ram_mb << 20));
        board.set_thre_hold(thre_hold);
        rig::Outcome outcome = board.boot(image, options);

        std::fwrite(board.console().data(), 1, board.console().size(), stdout);
        std::fflush(stdout);

        auto hex = [](uint32_t v) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "0x%08x", v);
            return std::string(buf);
        };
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
            report += "  then the kernel: " + outcome.describe() + "\n";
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
        return outcome.kernel_entry && violations.empty() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "boot-sim: %s\n", e.what());
        return 2;
    }
}
