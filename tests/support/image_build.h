// Builds loader images for tests: links the board's loader library with a payload through
// the image linker, in a fresh directory, exactly as the build does for the default image.
#ifndef ZARVOTH_TESTS_IMAGE_BUILD_H
#define ZARVOTH_TESTS_IMAGE_BUILD_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One linked image: its directory holds loader.bin, loader.elf, loader-linked.elf and
// loader.map. The directory is removed with the object unless ZARVOTH_KEEP_IMAGES is set.
class BuiltImage {
public:
    BuiltImage() = default;
    BuiltImage(BuiltImage&& other) noexcept;
    BuiltImage& operator=(BuiltImage&& other) noexcept;
    ~BuiltImage();

    bool ok() const { return exit_status == 0; }
    std::string bin() const { return dir + "/loader.bin"; }
    std::string elf() const { return dir + "/loader.elf"; }
    std::string linked() const { return dir + "/loader-linked.elf"; }

    std::string dir;
    int exit_status = -1;  // the linker's exit status (run_program.h); 2 for a refused payload
    std::string output;    // its stdout: the memory map
    std::string error;     // its stderr: one line for a refused payload
};

// Links `payload` into an image in a new directory under the build tree, named after
// `name`. `unchecked` lets a payload outside the build's limits through (for tests of the
// loader's own reports). Throws std::runtime_error if the payload cannot be written or the
// linker cannot be started. The directory holds payload.lzma and whatever the linker made.
BuiltImage build_image(const std::string& name, const std::vector<uint8_t>& payload, bool unchecked = false);

// A payload that the build accepts: an LZMA-alone header (properties byte, dictionary
// size, 64-bit kernel size) followed by `body` bytes of filler. Enough for runs that end
// before decoding; its size sets where the image ends.
std::vector<uint8_t> header_only_payload(uint32_t body, uint8_t properties = 0x6d, uint32_t kernel_size = 0x1000);

// A file's bytes. Throws std::runtime_error (whole_file::Error, naming the path) if it cannot
// be read.
std::vector<uint8_t> read_file(const std::string& path);

// A kernel for whole boots, made by tools/make-kernel as the demo kernel is: the test kernel
// (it reports what it received), then real MIPS code from the cross toolchain's files,
// starting at byte `code_from` of them; `size` bytes in all. Throws std::runtime_error.
std::vector<uint8_t> test_kernel_with_code(size_t size, size_t code_from = 0);

#endif
