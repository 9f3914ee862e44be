// Whole files for the host programs, read or written in one call. Every error names the path
// and says what is wrong in the system's words ("build/x: Is a directory"), so that a tool
// can print it as it is; nothing here aborts or prints.
#ifndef ZARVOTH_TOOLS_WHOLE_FILE_H
#define ZARVOTH_TOOLS_WHOLE_FILE_H

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace whole_file {

// what(): "PATH: reason".
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The bytes of the file at `path`.
// Throws Error: missing ("No such file or directory"), a directory ("Is a directory"),
// not readable ("Permission denied"), or a failed read.
std::vector<uint8_t> read(const std::string& path);

// Replaces the file at `path` with `size` bytes from `data` (mode 0666 less the umask).
// Throws Error: the path cannot be created (its directory is missing, it is a directory, no
// permission) or a write fails; a file left partly written is removed first.
void write(const std::string& path, const void* data, size_t size);

}  // namespace whole_file

#endif
