// mkimage: links the loader with a payload into the flat image, its ELF container and the
// linked program, after checking the payload against the limits that the loader relies on
// but never tests. Runs the cross binutils directly (no shell), so paths are never parsed.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "memory_map.h"

extern char** environ;

namespace {

constexpr size_t kHeaderSize = 13;
constexpr unsigned kPropertiesLimit = 225;  // 9 * 5 * 5

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "mkimage: %s\n", message.c_str());
    std::exit(1);
}

std::string hex(uint64_t v, int digits = 8) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%0*llx", digits, static_cast<unsigned long long>(v));
    return buf;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path + ": " + std::strerror(errno));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) fail("cannot write " + path);
}

// Runs argv[0] from PATH in `dir`; returns its stdout. Any failure ends mkimage, after the
// tool's own messages on stderr.
std::string run(const std::vector<std::string>& args, const std::string& dir) {
    int out[2];
    if (pipe(out) != 0) fail("pipe failed");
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
    if (err != 0) fail("cannot run " + args[0] + ": " + std::strerror(err));
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(args[0] + " failed");
    return text;
}

uint32_t le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The limits that the build guarantees, one line each when broken.
void check_payload(const std::vector<uint8_t>& p) {
    if (p.size() < kHeaderSize)
        fail("payload: " + std::to_string(p.size()) + " bytes, fewer than the 13 header bytes");
    if (p[0] >= kPropertiesLimit)
        fail("payload: properties byte " + std::to_string(p[0]) + " is not below 225");
    uint32_t low = le32(&p[5]);
    uint32_t high = le32(&p[9]);
    if (low == 0xffffffffu && high == 0xffffffffu)
        fail("payload: uncompressed size is the all-ones \"unknown\" value; the size must be recorded (1 to " +
             hex(KERNEL_SIZE_MAX) + ")");
    uint64_t size = static_cast<uint64_t>(high) << 32 | low;
    if (high != 0)
        fail("payload: uncompressed size " + hex(size, 16) + " has a non-zero high half (limit " +
             hex(KERNEL_SIZE_MAX) + ")");
    if (size == 0) fail("payload: uncompressed size 0, below the lower limit 1");
    if (size > KERNEL_SIZE_MAX)
        fail("payload: uncompressed size " + hex(size) + " is above the limit " + hex(KERNEL_SIZE_MAX));
}

uint32_t round_up(uint32_t v, uint32_t to) { return (v + to - 1) / to * to; }

std::map<std::string, uint32_t> symbols(const std::string& elf, const std::string& dir) {
    std::map<std::string, uint32_t> out;
    std::istringstream lines(run({"mips-linux-gnu-nm", elf}, dir));
    std::string value, type, name;
    while (lines >> value >> type >> name) out[name] = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
    return out;
}

const char kContainerScript[] =
    "/* The container: the flat image as one loadable .text at the load address. */\n"
    "ENTRY(startup)\n"
    "SECTIONS { .text 0x80060000 : { startup = .; *(.text) } }\n";

void usage() {
    std::fprintf(stderr,
                 "usage: mkimage --lib LIBLOADER.A --script LOADER.LD --payload FILE --out-dir DIR [--unchecked]\n"
                 "  writes DIR/loader.bin, loader.elf, loader-linked.elf and loader.map;\n"
                 "  --unchecked links a payload outside the size and properties limits (tests only)\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    std::string lib, script, payload_path, out_dir;
    bool unchecked = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage();
            return argv[++i];
        };
        if (a == "--lib") lib = value();
        else if (a == "--script") script = value();
        else if (a == "--payload") payload_path = value();
        else if (a == "--out-dir") out_dir = value();
        else if (a == "--unchecked") unchecked = true;
        else usage();
    }
    if (lib.empty() || script.empty() || payload_path.empty() || out_dir.empty()) usage();

    auto absolute = [](const std::string& p) {
        char* r = realpath(p.c_str(), nullptr);
        if (!r) fail("cannot find " + p + ": " + std::strerror(errno));
        std::string s = r;
        std::free(r);
        return s;
    };
    std::vector<uint8_t> payload = read_file(payload_path);
    if (!unchecked) check_payload(payload);
    mkdir(out_dir.c_str(), 0777);
    out_dir = absolute(out_dir);
    lib = absolute(lib);
    script = absolute(script);

    // Work files get fixed names, so the outputs depend on the inputs' bytes alone.
    std::string work = out_dir + "/.mkimage";
    mkdir(work.c_str(), 0777);
    write_file(work + "/payload.bin", payload.data(), payload.size());
    run({"mips-linux-gnu-objcopy", "-I", "binary", "-O", "elf32-tradbigmips", "-B", "mips",
         "--rename-section", ".data=.payload,alloc,load,readonly,data,contents", "payload.bin", "payload.o"},
        work);
    std::string linked = out_dir + "/loader-linked.elf";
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
        link({}, work + "/probe.elf", work + "/probe.map");
        uint32_t code_and_strings = symbols(work + "/probe.elf", work)["_payload_start"] - LINK_ADDRESS;
        uint64_t copy = round_up(code_and_strings + static_cast<uint32_t>(payload.size()), CACHE_LINE_SIZE);
        for (const char* f : {"probe.elf", "probe.map"}) unlink((work + "/" + f).c_str());
        if (copy > KERNEL_SIZE_MAX)
            fail("image: the relocation copy would carry " + hex(copy) + " bytes (" + std::to_string(code_and_strings) +
                 " of code and strings, " + std::to_string(payload.size()) + " of payload, up to a multiple of 32), above the limit " +
                 hex(KERNEL_SIZE_MAX));
    }
    link({"payload.o"}, linked, out_dir + "/loader.map");
    run({"mips-linux-gnu-objcopy", "-O", "binary", "-j", ".text", "-j", ".rodata", "-j", ".payload", linked,
         out_dir + "/loader.bin"},
        work);

    auto sym = symbols(linked, work);
    std::vector<uint8_t> image = read_file(out_dir + "/loader.bin");
    if (image.size() != sym["_payload_end"] - LINK_ADDRESS)
        fail("image size " + hex(image.size()) + " does not end at _payload_end " + hex(sym["_payload_end"]));

    // The container, from a copy named loader.bin so that its symbols get their names.
    write_file(work + "/loader.bin", image.data(), image.size());
    write_file(work + "/container.ld", kContainerScript, sizeof kContainerScript - 1);
    run({"mips-linux-gnu-objcopy", "-I", "binary", "-O", "elf32-tradbigmips", "-B", "mips", "--rename-section",
         ".data=.text,alloc,code,readonly,contents", "loader.bin", "loader-bin.o"},
        work);
    run({"mips-linux-gnu-ld", "-EB", "-T", "container.ld", "-z", "max-page-size=0x1000", "-z",
         "common-page-size=0x1000", "loader-bin.o", "-o", out_dir + "/loader.elf"},
        work);
    for (const char* f : {"payload.bin", "payload.o", "loader.bin", "loader-bin.o", "container.ld"})
        unlink((work + "/" + f).c_str());
    rmdir(work.c_str());

    // The memory map of this image.
    std::printf("image %s/loader.bin: %zu bytes (%s)\n", out_dir.c_str(), image.size(), hex(image.size()).c_str());
    std::printf("  _payload_start %s\n  _bss_start     %s\n  _stack_top     %s\n",
                hex(sym["_payload_start"]).c_str(), hex(sym["_bss_start"]).c_str(), hex(sym["_stack_top"]).c_str());
    if (payload.size() >= 1 && payload[0] < kPropertiesLimit) {
        uint32_t lc = payload[0] % 9, lp = payload[0] % 45 / 9;
        uint32_t last = sym["_stack_top"] + 4 * workspace_counters(lc, lp) - 1;
        std::printf("  workspace      to %s for lc %u + lp %u: RAM must reach physical %s\n", hex(last).c_str(),
                    lc, lp, hex(last - 0x80000000u).c_str());
    }
    return 0;
}
