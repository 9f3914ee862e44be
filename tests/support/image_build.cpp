// Test images through the real image linker, run as a program (no shell).
#include "image_build.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "payload_format.h"
#include "run_program.h"
#include "whole_file.h"

// Builds test images by running the image linker on a payload in a fresh directory, and makes
// payloads and kernels for such tests. A BuiltImage owns its directory and removes it when
// destroyed, unless ZARVOTH_KEEP_IMAGES is set; a move passes that ownership on. A linker failure
// is returned in the image's status and error text, while failed setup or a failed kernel tool
// throws.
BuiltImage::BuiltImage(BuiltImage&& other) noexcept { *this = std::move(other); }

BuiltImage& BuiltImage::operator=(BuiltImage&& other) noexcept {
    if (this != &other) {
        this->~BuiltImage();
        dir = std::move(other.dir);
        exit_status = other.exit_status;
        output = std::move(other.output);
        error = std::move(other.error);
        // An empty dir marks an image that owns nothing, so the source's destructor leaves the
        // directory to its new owner.
        other.dir.clear();
    }
    return *this;
}

BuiltImage::~BuiltImage() {
    if (dir.empty() || std::getenv("ZARVOTH_KEEP_IMAGES")) return;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    dir.clear();
}

BuiltImage build_image(const std::string& name, const std::vector<uint8_t>& payload, bool unchecked) {
    std::string parent = std::string(ZARVOTH_BUILD_DIR) + "/test-images";
    std::filesystem::create_directories(parent);
    std::string pattern = parent + "/" + name + "-XXXXXX";
    // mkdtemp replaces the six X's in place, so pattern holds the real directory name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp " + pattern + ": " + std::strerror(errno));

    BuiltImage image;
    // Set before the payload is written, so that the destructor cleans up if a later step throws.
    image.dir = pattern;
    std::string payload_path = image.dir + "/payload.lzma";
    whole_file::write(payload_path, payload.data(), payload.size());

    std::vector<std::string> args = {ZARVOTH_MKIMAGE, "--lib", ZARVOTH_LOADER_LIB, "--script", ZARVOTH_LOADER_LDS,
                                     "--payload", payload_path, "--out-dir", image.dir};
    if (unchecked) args.push_back("--unchecked");
    ProgramRun run = run_program(args);
    image.exit_status = run.status;
    image.output = std::move(run.out);
    image.error = std::move(run.err);
    return image;
}

std::vector<uint8_t> header_only_payload(uint32_t body, uint8_t properties, uint32_t kernel_size) {
    std::vector<uint8_t> p(payload_format::kHeaderSize);
    payload_format::write_header(p.data(), properties, 1u << 23, kernel_size);  // dictionary 8 MiB
    // The body is a filler pattern, a5, a4, a7 and so on, repeating after 256 bytes.
    for (uint32_t i = 0; i < body; ++i) p.push_back(static_cast<uint8_t>(0xa5 ^ i));
    return p;
}

std::vector<uint8_t> read_file(const std::string& path) { return whole_file::read(path); }

std::vector<uint8_t> test_kernel_with_code(size_t size, size_t code_from) {
    std::string dir = std::string(ZARVOTH_BUILD_DIR) + "/test-images";
    std::filesystem::create_directories(dir);
    std::string path = dir + "/kernel-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) throw std::runtime_error("mkstemp " + path + ": " + std::strerror(errno));
    // Only the reserved name is needed, as the tool writes the file by its path.
    close(fd);
    const ProgramRun made = run_program({ZARVOTH_MAKE_KERNEL, "--head", ZARVOTH_TEST_KERNEL, "--skip",
                                         std::to_string(code_from), path, std::to_string(size)});
    std::vector<uint8_t> kernel;
    if (made.status == 0) kernel = read_file(path);
    // The file goes before the status check throws, so a failed run leaves no temporary file
    // behind.
    std::filesystem::remove(path);
    if (made.status != 0) throw std::runtime_error("make-kernel failed: " + made.err);
    return kernel;
}
