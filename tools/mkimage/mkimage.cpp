// mkimage: links the loader with a payload into the flat image, its ELF container and the
// linked program, after checking its inputs and the payload against the limits that the
// loader relies on but never tests. Runs the cross binutils directly (no shell), so paths are
// never parsed.
//
// Every input is checked before anything is created. The links run in a scratch directory
// inside the output directory and the outputs are moved into place only once all of them
// are made, so a failure leaves neither the scratch nor a partial set of outputs behind.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "command_line.h"
#include "hex.h"
#include "memory_map.h"
#include "payload_format.h"
#include "whole_file.h"

extern char** environ;

namespace {

const char kUsage[] =
    "usage: mkimage --lib LIBLOADER.A --script LOADER.LD --payload FILE --out-dir DIR [--unchecked]\n"
    "  writes DIR/loader.bin, loader.elf, loader-linked.elf and loader.map (DIR is created if\n"
    "  missing) and prints the image's memory map; --unchecked links a payload outside the size\n"
    "  and properties limits (tests only)\n";

const command_line::Program program("mkimage", kUsage);

using payload_format::kHeaderSize;
using payload_format::kPropertiesLimit;
constexpr uint32_t kCachedWindow = 0x80000000;  // KSEG0: physical address = address - this
const char* const kOutputs[] = {"loader-linked.elf", "loader.map", "loader.bin", "loader.elf"};

// A failure once something has been created: main removes it, then prints and exits.
struct Failure {
    int status;
    std::string message;
};

[[noreturn]] void fail(int status, const std::string& message) { throw Failure{status, message}; }

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// --- Input checks: each returns what is wrong, or "" -------------------------------------

// Whether `bytes` start as an ELF32 big-endian MIPS relocatable object does.
bool is_mips_object(const uint8_t* bytes, size_t size) {
    return size >= 52 && bytes[0] == 0x7f && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F' &&
           bytes[4] == 1 /* 32-bit */ && bytes[5] == 2 /* big-endian */ && be16(bytes + 16) == 1 /* ET_REL */ &&
           be16(bytes + 18) == 8 /* EM_MIPS */;
}

// The board build's static library: the ar format ("!<arch>\n", then members with 60-byte
// headers, each padded to an even size), every member but the symbol and name tables a
// big-endian MIPS32 object.
std::string archive_problem(const std::vector<uint8_t>& a) {
    static const char kMagic[] = "!<arch>\n";
    if (a.size() < 8 || std::memcmp(a.data(), kMagic, 8) != 0) return "not an archive (ar) of objects";
    std::string long_names;
    unsigned objects = 0;
    for (size_t at = 8; at < a.size(); at += at % 2) {  // members start at even offsets
        if (a.size() - at < 60 || a[at + 58] != '`' || a[at + 59] != '\n')
            return "damaged archive: no member header at offset " + std::to_string(at);
        const std::string name(reinterpret_cast<const char*>(&a[at]), 16);
        const std::string size_field(reinterpret_cast<const char*>(&a[at + 48]), 10);
        char* end = nullptr;
        const unsigned long long size = std::strtoull(size_field.c_str(), &end, 10);
        const size_t data = at + 60;
        if (end == size_field.c_str() || size > a.size() - data)
            return "damaged archive: member at offset " + std::to_string(at) + " runs past the end";
        at = data + size;
        if (name.compare(0, 2, "//") == 0) {
            long_names.assign(reinterpret_cast<const char*>(&a[data]), size);
            continue;
        }
        if (name[0] == '/' && (name[1] == ' ' || name.compare(0, 7, "/SYM64/") == 0)) continue;  // symbol table
        if (!is_mips_object(&a[data], size)) {
            std::string shown = name.substr(0, name.find('/', 1));  // "name.o/" or "/offset" into the long names
            if (name[0] == '/') {
                const size_t offset = std::strtoul(name.c_str() + 1, nullptr, 10);
                if (offset < long_names.size())
                    shown = long_names.substr(offset, long_names.find('/', offset) - offset);
            }
            return "member " + shown + " is not a big-endian MIPS32 object";
        }
        ++objects;
    }
    return objects == 0 ? "archive holds no objects" : "";
}

// The loader's linker script: text that defines the symbols read back after the link.
std::string script_problem(const std::vector<uint8_t>& s) {
    const std::string text(s.begin(), s.end());
    if (text.find('\0') != std::string::npos) return "not a linker script (binary data)";
    for (const char* name : {"_payload_start", "_payload_end", "_bss_start", "_stack_top"})
        if (text.find(name) == std::string::npos)
            return std::string("not the loader's linker script (no ") + name + ")";
    return "";
}

// The limits that the build guarantees, one line each when broken.
std::string payload_problem(const std::vector<uint8_t>& p) {
    if (p.size() < kHeaderSize)
        return "payload: " + std::to_string(p.size()) + " bytes, fewer than the 13 header bytes";
    if (p[0] >= kPropertiesLimit)
        return "payload: properties byte " + std::to_string(p[0]) + " is not below " + std::to_string(kPropertiesLimit);
    const uint64_t size = payload_format::size_field(p.data());
    if (size == ~uint64_t{0})
        return "payload: uncompressed size is the all-ones \"unknown\" value; the size must be recorded (1 to " +
               hex(KERNEL_SIZE_MAX) + ")";
    if (size >> 32 != 0)
        return "payload: uncompressed size " + hex(size, 16) + " has a non-zero high half (limit " +
               hex(KERNEL_SIZE_MAX) + ")";
    if (size == 0) return "payload: uncompressed size 0, below the lower limit 1";
    if (size > KERNEL_SIZE_MAX)
        return "payload: uncompressed size " + hex(size) + " is above the limit " + hex(KERNEL_SIZE_MAX);
    return "";
}

// --- Running the cross binutils ----------------------------------------------------------

// Runs argv[0] from PATH in `dir`; returns its stdout. The tool's own messages go to stderr.
std::string run(const std::vector<std::string>& args, const std::string& dir) {
    int out[2];
    if (pipe(out) != 0) fail(command_line::kExitFailed, std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (err != 0) {
        close(out[0]);
        fail(command_line::kExitFailed, "cannot run " + args[0] + ": " + std::strerror(err));
    }
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(command_line::kExitFailed, args[0] + " failed");
    return text;
}

uint32_t round_up(uint32_t v, uint32_t to) { return (v + to - 1) / to * to; }

std::map<std::string, uint32_t> symbols(const std::string& elf, const std::string& dir) {
    std::map<std::string, uint32_t> out;
    std::istringstream lines(run({"mips-linux-gnu-nm", elf}, dir));
    std::string value, type, name;
    while (lines >> value >> type >> name) out[name] = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
    return out;
}

void write_work_file(const std::string& path, const void* data, size_t size) {
    try {
        whole_file::write(path, data, size);
    } catch (const whole_file::Error& error) {
        fail(command_line::kExitFailed, error.what());
    }
}

std::string absolute(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) program.bad_input(path + ": " + std::strerror(errno));
    std::string s = resolved;
    std::free(resolved);
    return s;
}

// The container: the flat image as one loadable .text at the load address.
const std::string kContainerScript = "/* The container: the flat image as one loadable .text at the load address. */\n"
                                     "ENTRY(startup)\n"
                                     "SECTIONS { .text " + hex(LOAD_ADDRESS) + " : { startup = .; *(.text) } }\n";

struct Linked {
    std::map<std::string, uint32_t> symbols;  // of the linked program
    std::vector<uint8_t> image;               // the flat image
};

// The links, in `work`, for a payload that passed the checks; the outputs stay in `work`.
Linked link_image(const std::string& work, const std::string& lib, const std::string& script,
                  const std::vector<uint8_t>& payload, bool unchecked) {
    // Work files get fixed names, so the outputs depend on the inputs' bytes alone.
    write_work_file(work + "/payload.bin", payload.data(), payload.size());
    run({"mips-linux-gnu-objcopy", "-I", "binary", "-O", "elf32-tradbigmips", "-B", "mips",
         "--rename-section", ".data=.payload,alloc,load,readonly,data,contents", "payload.bin", "payload.o"},
        work);
    auto link = [&](const std::vector<std::string>& payload_object, const std::string& output, const std::string& map) {
        std::vector<std::string> args = {"mips-linux-gnu-ld", "-EB", "-T", script, "--gc-sections", "-Map", map,
                                         "--whole-archive", lib, "--no-whole-archive"};
        args.insert(args.end(), payload_object.begin(), payload_object.end());
        args.insert(args.end(), {"-o", output});
        run(args, work);
    };
    if (!unchecked) {
        // The relocation copy carries everything up to _bss_start; where the code and strings
        // end is known only from a link, so link once without the payload to find it.
        link({}, "probe.elf", "probe.map");
        uint32_t code_and_strings = symbols("probe.elf", work)["_payload_start"] - LINK_ADDRESS;
        uint64_t copy = round_up(code_and_strings + static_cast<uint32_t>(payload.size()), CACHE_LINE_SIZE);
        if (copy > KERNEL_SIZE_MAX)
            fail(command_line::kExitBadInput,
                 "image: the relocation copy would carry " + hex(copy) + " bytes (" + std::to_string(code_and_strings) +
                     " of code and strings, " + std::to_string(payload.size()) +
                     " of payload, up to a multiple of 32), above the limit " + hex(KERNEL_SIZE_MAX));
    }
    link({"payload.o"}, "loader-linked.elf", "loader.map");
    run({"mips-linux-gnu-objcopy", "-O", "binary", "-j", ".text", "-j", ".rodata", "-j", ".payload",
         "loader-linked.elf", "loader.bin"},
        work);

    auto sym = symbols("loader-linked.elf", work);
    std::vector<uint8_t> image;
    try {
        image = whole_file::read(work + "/loader.bin");
    } catch (const whole_file::Error& error) {
        fail(command_line::kExitFailed, error.what());
    }
    if (image.size() != sym["_payload_end"] - LINK_ADDRESS)
        fail(command_line::kExitFailed,
             "image size " + hex(image.size()) + " does not end at _payload_end " + hex(sym["_payload_end"]));

    // The container, from the file named loader.bin so that its symbols get their names.
    write_work_file(work + "/container.ld", kContainerScript.data(), kContainerScript.size());
    run({"mips-linux-gnu-objcopy", "-I", "binary", "-O", "elf32-tradbigmips", "-B", "mips", "--rename-section",
         ".data=.text,alloc,code,readonly,contents", "loader.bin", "loader-bin.o"},
        work);
    run({"mips-linux-gnu-ld", "-EB", "-T", "container.ld", "-z", "max-page-size=0x1000", "-z",
         "common-page-size=0x1000", "loader-bin.o", "-o", "loader.elf"},
        work);
    return {std::move(sym), std::move(image)};
}

}  // namespace

int main(int argc, char** argv) {
    std::string lib, script, payload_path, out_dir;
    bool unchecked = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--lib") lib = program.value(i, argc, argv);
        else if (a == "--script") script = program.value(i, argc, argv);
        else if (a == "--payload") payload_path = program.value(i, argc, argv);
        else if (a == "--out-dir") out_dir = program.value(i, argc, argv);
        else if (a == "--unchecked") unchecked = true;
        else if (a == "-h" || a == "--help") program.help();
        else if (a.size() > 1 && a[0] == '-') program.unknown_option(a);
        else program.bad_input("unexpected argument " + a + " (see --help)");
    }
    for (const auto& [option, value] : {std::pair{"--lib", &lib}, {"--script", &script}, {"--payload", &payload_path},
                                        {"--out-dir", &out_dir}})
        if (value->empty()) program.bad_input(std::string(option) + " is required (see --help)");

    // Every input, before anything is created.
    if (std::string problem = archive_problem(program.read_input(lib)); !problem.empty())
        program.bad_input(lib + ": " + problem);
    if (std::string problem = script_problem(program.read_input(script)); !problem.empty())
        program.bad_input(script + ": " + problem);
    const std::vector<uint8_t> payload = program.read_input(payload_path);
    if (!unchecked)
        if (std::string problem = payload_problem(payload); !problem.empty()) program.bad_input(problem);
    lib = absolute(lib);
    script = absolute(script);

    // The output directory, then the scratch inside it; a leftover scratch of an interrupted
    // run is ours to remove.
    const bool created_out_dir = mkdir(out_dir.c_str(), 0777) == 0;
    if (!created_out_dir) {
        struct stat info;
        if (errno != EEXIST) program.bad_input(out_dir + ": cannot create the directory: " + std::strerror(errno));
        if (stat(out_dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            program.bad_input(out_dir + ": Not a directory");
    }
    out_dir = absolute(out_dir);
    const std::string work = out_dir + "/.mkimage";
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    auto remove_created = [&] {
        std::filesystem::remove_all(work, ignored);
        if (created_out_dir) rmdir(out_dir.c_str());
    };
    if (mkdir(work.c_str(), 0777) != 0) {
        const int error = errno;
        remove_created();
        program.bad_input(out_dir + ": " + std::strerror(error));
    }

    Linked linked;
    try {
        linked = link_image(work, lib, script, payload, unchecked);
        // All outputs are made: move them in, each replacing its old one whole.
        for (const char* name : kOutputs) {
            const std::string target = out_dir + "/" + name;
            if (rename((work + "/" + name).c_str(), target.c_str()) != 0) {
                const std::string error = target + ": " + std::strerror(errno);
                for (const char* moved : kOutputs) {
                    if (moved == name) break;
                    unlink((out_dir + "/" + moved).c_str());
                }
                fail(command_line::kExitFailed, error);
            }
        }
    } catch (const Failure& failure) {
        remove_created();
        std::fprintf(stderr, "mkimage: %s\n", failure.message.c_str());
        return failure.status;
    }
    std::filesystem::remove_all(work, ignored);

    // The memory map of this image.
    std::map<std::string, uint32_t>& sym = linked.symbols;
    const std::vector<uint8_t>& image = linked.image;
    std::printf("image %s/loader.bin: %zu bytes (%s)\n", out_dir.c_str(), image.size(), hex(image.size()).c_str());
    std::printf("  _payload_start %s\n  _bss_start     %s\n  _stack_top     %s\n",
                hex(sym["_payload_start"]).c_str(), hex(sym["_bss_start"]).c_str(), hex(sym["_stack_top"]).c_str());
    if (payload.size() >= 1 && payload[0] < kPropertiesLimit) {
        const uint32_t lc = payload_format::lc_of(payload[0]), lp = payload_format::lp_of(payload[0]);
        uint32_t last = sym["_stack_top"] + 4 * workspace_counters(lc, lp) - 1;
        std::printf("  workspace      to %s for lc %u + lp %u: RAM must reach physical %s\n", hex(last).c_str(),
                    lc, lp, hex(last - kCachedWindow).c_str());
    }
    return 0;
}
