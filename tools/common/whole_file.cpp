// Whole-file reads and writes over POSIX calls (see whole_file.h). std::ifstream is not used:
// reading a directory through it throws from inside the stream buffer and aborts a tool.
#include "whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace whole_file {
namespace {

[[noreturn]] void fail(const std::string& path, int error) { throw Error(path + ": " + std::strerror(error)); }

}  // namespace

std::vector<uint8_t> read(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(path, errno);
    std::vector<uint8_t> bytes;
    struct stat info;
    int error = 0;
    if (fstat(fd, &info) != 0) {
        error = errno;
    } else if (S_ISDIR(info.st_mode)) {
        error = EISDIR;  // open() lets a directory through; say so before read() does
    } else {
        if (S_ISREG(info.st_mode)) bytes.reserve(static_cast<size_t>(info.st_size));
        uint8_t buffer[1 << 16];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                bytes.insert(bytes.end(), buffer, buffer + n);
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                error = errno;
                break;
            }
        }
    }
    close(fd);
    if (error != 0) fail(path, error);
    return bytes;
}

void write(const std::string& path, const void* data, size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail(path, errno);
    const auto* bytes = static_cast<const uint8_t*>(data);
    int error = 0;
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    if (close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        unlink(path.c_str());  // no partial output
        fail(path, error);
    }
}

}  // namespace whole_file
