// Test images through the real image linker, run with posix_spawn (no shell).
#include "image_build.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace {

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

BuiltImage::BuiltImage(BuiltImage&& other) noexcept { *this = std::move(other); }

BuiltImage& BuiltImage::operator=(BuiltImage&& other) noexcept {
    if (this != &other) {
        this->~BuiltImage();
        dir = std::move(other.dir);
        exit_status = other.exit_status;
        output = std::move(other.output);
        error = std::move(other.error);
        other.dir.clear();
    }
    return *this;
}

BuiltImage::~BuiltImage() {
    if (dir.empty() || std::getenv("ZARVOTH_KEEP_IMAGES")) return;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    dir.clear();
}

BuiltImage build_image(const std::string& name, const std::vector<uint8_t>& payload, bool unchecked) {
    std::string parent = std::string(ZARVOTH_BUILD_DIR) + "/test-images";
    std::filesystem::create_directories(parent);
    std::string pattern = parent + "/" + name + "-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp " + pattern + ": " + std::strerror(errno));

    BuiltImage image;
    image.dir = pattern;
    std::string payload_path = image.dir + "/payload.lzma";
    {
        std::ofstream out(payload_path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(payload.data()), static_cast<std::streamsize>(payload.size()));
        if (!out) throw std::runtime_error("cannot write " + payload_path);
    }

    std::vector<std::string> args = {ZARVOTH_MKIMAGE, "--lib", ZARVOTH_LOADER_LIB, "--script", ZARVOTH_LOADER_LDS,
                                     "--payload", payload_path, "--out-dir", image.dir};
    if (unchecked) args.push_back("--unchecked");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Its output goes to files beside the image: nothing to drain while it runs.
    std::string out_path = image.dir + "/mkimage.out", err_path = image.dir + "/mkimage.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) throw std::runtime_error(std::string("cannot run ") + ZARVOTH_MKIMAGE + ": " + std::strerror(err));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
    }
    image.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    image.output = read_text(out_path);
    image.error = read_text(err_path);
    return image;
}

std::vector<uint8_t> header_only_payload(uint32_t body, uint8_t properties, uint32_t kernel_size) {
    std::vector<uint8_t> p = {properties, 0x00, 0x00, 0x80, 0x00};  // dictionary 8 MiB, little-endian
    for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(kernel_size >> (8 * i)));
    p.insert(p.end(), 4, 0x00);  // high half of the size
    for (uint32_t i = 0; i < body; ++i) p.push_back(static_cast<uint8_t>(0xa5 ^ i));
    return p;
}

std::vector<uint8_t> read_file(const std::string& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() > limit) bytes.resize(limit);
    return bytes;
}

std::vector<uint8_t> test_kernel_with_code(size_t size, size_t code_from) {
    std::vector<uint8_t> kernel = read_file(ZARVOTH_TEST_KERNEL);
    const std::vector<uint8_t> code = read_file("/usr/mips-linux-gnu/lib/libc.so.6", 1 << 20);
    kernel.insert(kernel.end(), code.begin() + static_cast<std::ptrdiff_t>(code_from), code.end());
    kernel.resize(size);
    return kernel;
}
