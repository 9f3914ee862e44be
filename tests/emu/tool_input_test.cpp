// lzma-pack, mkimage and boot-sim on bad input, as a user meets it: every refusal is exit
// status 2 and one line on stderr, "TOOL: " then the file or option and what is wrong, with
// nothing on stdout and nothing written (no output file, no output directory).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "image_build.h"
#include "run_program.h"
#include "whole_file.h"

namespace {

const std::string kBuild = ZARVOTH_BUILD_DIR;
const std::string kLib = ZARVOTH_LOADER_LIB, kScript = ZARVOTH_LOADER_LDS;
const std::string kImage = kBuild + "/loader.elf", kFlat = kBuild + "/loader.bin";
const std::string kLinked = kBuild + "/loader-linked.elf";

std::string program_path(const std::string& tool) {
    if (tool == "lzma-pack") return LZMA_PACK;
    if (tool == "mkimage") return ZARVOTH_MKIMAGE;
    return BOOT_SIM;
}

// In the rows an argument "@name" is the file `name` in the case's scratch directory:
//   @kernel   a small kernel          @payload  a payload within the limits
//   @empty    0 bytes                 @short    5 bytes
//   @dir      a directory             @unreadable  mode 000 (readable anyway by root)
//   @plain.ld a linker script without the loader's symbols
//   @missing, @nodir/...: nothing there
// The outputs @out.lzma (lzma-pack) and @out (mkimage's directory) must never appear.
struct Case {
    const char* name;
    const char* tool;
    std::vector<std::string> args;
    std::string names;     // the file or option that the line must name
    std::string says;      // what is wrong
    bool unreadable = false;  // needs a file that only a non-root user cannot read
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> lzma_pack(const std::string& in, const std::string& out = "@out.lzma") { return {in, out}; }

std::vector<std::string> mkimage(const std::string& lib, const std::string& script, const std::string& payload,
                                 const std::string& out = "@out") {
    return {"--lib", lib, "--script", script, "--payload", payload, "--out-dir", out};
}

const Case kCases[] = {
    // lzma-pack: any kernel of one byte or more can be compressed, so no "too short" row.
    {"LzmaPackMissingInput", "lzma-pack", lzma_pack("@missing"), "@missing", "No such file or directory"},
    {"LzmaPackDirectoryInput", "lzma-pack", lzma_pack("@dir"), "@dir", "Is a directory"},
    {"LzmaPackUnreadableInput", "lzma-pack", lzma_pack("@unreadable"), "@unreadable", "Permission denied", true},
    {"LzmaPackEmptyInput", "lzma-pack", lzma_pack("@empty"), "@empty", "empty file"},
    {"LzmaPackOutputInMissingDirectory", "lzma-pack", lzma_pack("@kernel", "@nodir/out.lzma"), "@nodir/out.lzma",
     "No such file or directory"},
    {"LzmaPackOutputIsADirectory", "lzma-pack", lzma_pack("@kernel", "@dir"), "@dir", "Is a directory"},
    {"LzmaPackUnknownOption", "lzma-pack", {"--level", "9", "@kernel", "@out.lzma"}, "--level", "unknown option"},
    {"LzmaPackMalformedValue", "lzma-pack", {"--lc", "x", "@kernel", "@out.lzma"}, "--lc", "takes a number, not 'x'"},
    {"LzmaPackMissingValue", "lzma-pack", {"@kernel", "@out.lzma", "--dict"}, "--dict", "needs a value"},

    // mkimage: the payload
    {"MkimageMissingPayload", "mkimage", mkimage(kLib, kScript, "@missing"), "@missing", "No such file or directory"},
    {"MkimageDirectoryPayload", "mkimage", mkimage(kLib, kScript, "@dir"), "@dir", "Is a directory"},
    {"MkimageUnreadablePayload", "mkimage", mkimage(kLib, kScript, "@unreadable"), "@unreadable", "Permission denied",
     true},
    {"MkimageEmptyPayload", "mkimage", mkimage(kLib, kScript, "@empty"), "@empty", "empty file"},
    {"MkimageShortPayload", "mkimage", mkimage(kLib, kScript, "@short"), "payload",
     "5 bytes, fewer than the 13 header bytes"},
    // the library and the script
    {"MkimageMissingLib", "mkimage", mkimage("@missing", kScript, "@payload"), "@missing", "No such file or directory"},
    {"MkimageEmptyLib", "mkimage", mkimage("@empty", kScript, "@payload"), "@empty", "empty file"},
    {"MkimageLibNotAnArchive", "mkimage", mkimage(kScript, kScript, "@payload"), kScript, "not an archive"},
    {"MkimageLibOfHostObjects", "mkimage", mkimage(HOST_ARCHIVE, kScript, "@payload"), HOST_ARCHIVE,
     "is not a big-endian MIPS32 object"},
    {"MkimageDirectoryScript", "mkimage", mkimage(kLib, "@dir", "@payload"), "@dir", "Is a directory"},
    {"MkimageScriptIsBinary", "mkimage", mkimage(kLib, kLib, "@payload"), kLib, "not a linker script"},
    {"MkimageScriptOfAnotherProgram", "mkimage", mkimage(kLib, "@plain.ld", "@payload"), "@plain.ld",
     "not the loader's linker script (no _payload_start)"},
    // the output directory
    {"MkimageOutDirIsAFile", "mkimage", mkimage(kLib, kScript, "@payload", "@short"), "@short", "Not a directory"},
    {"MkimageOutDirInMissingDirectory", "mkimage", mkimage(kLib, kScript, "@payload", "@nodir/out"), "@nodir/out",
     "No such file or directory"},
    // options
    {"MkimageUnknownOption", "mkimage", {"--bogus", "--lib", kLib}, "--bogus", "unknown option"},
    {"MkimageMissingValue", "mkimage", {"--lib", kLib, "--script", kScript, "--out-dir", "@out", "--payload"},
     "--payload", "needs a value"},
    {"MkimageMissingOption", "mkimage", {"--script", kScript, "--payload", "@payload", "--out-dir", "@out"}, "--lib",
     "is required"},

    // boot-sim: the image
    {"BootSimMissingImage", "boot-sim", {"@missing"}, "@missing", "No such file or directory"},
    {"BootSimDirectoryImage", "boot-sim", {"@dir"}, "@dir", "Is a directory"},
    {"BootSimUnreadableImage", "boot-sim", {"@unreadable"}, "@unreadable", "Permission denied", true},
    {"BootSimEmptyImage", "boot-sim", {"@empty"}, "@empty", "empty file"},
    {"BootSimShortImage", "boot-sim", {"@short"}, "@short", "5 bytes, too small to hold the loader's entry code"},
    {"BootSimImageOfTheHost", "boot-sim", {BOOT_SIM}, BOOT_SIM, "not a 32-bit big-endian ELF file"},
    // the linked program
    {"BootSimMissingLinked", "boot-sim", {"--linked", "@missing", kImage}, "@missing", "No such file or directory"},
    {"BootSimLinkedNotAnElf", "boot-sim", {"--linked", kFlat, kImage}, kFlat, "not an ELF file"},
    {"BootSimLinkedOfTheHost", "boot-sim", {"--linked", BOOT_SIM, kImage}, BOOT_SIM,
     "not a 32-bit big-endian ELF file"},
    {"BootSimLinkedWithoutCodeEnd", "boot-sim", {"--linked", kImage, kImage}, kImage, "no symbol _code_end"},
    // options
    {"BootSimUnknownOption", "boot-sim", {"--frobnicate", kImage}, "--frobnicate", "unknown option"},
    {"BootSimMalformedValue", "boot-sim", {"--budget", "1e6", kImage}, "--budget", "takes a number, not '1e6'"},
};

class BadInput : public ::testing::TestWithParam<Case> {
protected:
    // A fresh directory per case: ctest runs the cases side by side.
    void SetUp() override {
        std::string pattern = kBuild + "/tool-input-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        const std::vector<uint8_t> payload = header_only_payload(64);
        whole_file::write(dir_ + "/payload", payload.data(), payload.size());
        whole_file::write(dir_ + "/kernel", "\x3c\x08\xb8\x06", 4);
        whole_file::write(dir_ + "/empty", "", 0);
        whole_file::write(dir_ + "/short", "abcde", 5);
        whole_file::write(dir_ + "/unreadable", "abcde", 5);
        chmod((dir_ + "/unreadable").c_str(), 0);
        const char plain[] = "SECTIONS { .text 0x80060000 : { *(.text) } }\n";
        whole_file::write(dir_ + "/plain.ld", plain, sizeof plain - 1);
        std::filesystem::create_directory(dir_ + "/dir");
    }
    void TearDown() override {
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    std::string resolve(const std::string& arg) const { return arg[0] == '@' ? dir_ + "/" + arg.substr(1) : arg; }

    std::string dir_;
};

TEST_P(BadInput, OneLineExitTwoNothingWritten) {
    const Case& c = GetParam();
    // As root every file is readable whatever its mode, so such a file cannot be made.
    if (c.unreadable && geteuid() == 0) GTEST_SKIP() << "running as root: no file is unreadable";

    std::vector<std::string> args = {program_path(c.tool)};
    for (const std::string& a : c.args) args.push_back(resolve(a));
    const ProgramRun run = run_program(args);
    const std::string& err = run.err;

    EXPECT_EQ(run.status, 2) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(!err.empty() && err.back() == '\n') << err;
    EXPECT_EQ(err.rfind(std::string(c.tool) + ": ", 0), 0u) << err;
    EXPECT_NE(err.find(resolve(c.names)), std::string::npos) << "not named: " << resolve(c.names) << "\n" << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << "not said: " << c.says << "\n" << err;
    EXPECT_EQ(run.out, "");
    for (const char* output : {"/out.lzma", "/out", "/nodir", "/dir/loader.bin", "/dir/.mkimage"})
        EXPECT_FALSE(std::filesystem::exists(dir_ + output)) << output << " was written";
    EXPECT_EQ(whole_file::read(dir_ + "/short"), std::vector<uint8_t>({'a', 'b', 'c', 'd', 'e'}));
}

INSTANTIATE_TEST_SUITE_P(Tools, BadInput, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// --help is no error: the usage on stdout, exit 0, for each of the three.
TEST(ToolHelp, UsageOnStdoutExitZero) {
    for (const std::string tool : {"lzma-pack", "mkimage", "boot-sim"}) {
        SCOPED_TRACE(tool);
        const ProgramRun run = run_program({program_path(tool), "--help"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.rfind("usage: " + tool + " ", 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace
