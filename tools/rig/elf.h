// A small reader for ELF32 big-endian files: the header, program headers, sections and
// symbols, with every field as stored, so that tests can check a container field by field
// and the rig can find the image's segment and the linked program's symbols.
#ifndef ZARVOTH_RIG_ELF_H
#define ZARVOTH_RIG_ELF_H

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace elf {

// Malformed or unsupported input: not ELF, not 32-bit big-endian, a table outside the file.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr uint32_t kPtLoad = 1;
constexpr uint32_t kShtProgbits = 1, kShtSymtab = 2, kShtStrtab = 3;
constexpr uint16_t kShnUndef = 0, kShnAbs = 0xfff1;
constexpr uint8_t kStbLocal = 0, kStbGlobal = 1;
constexpr uint8_t kSttNotype = 0, kSttSection = 3;

struct Header {
    uint8_t ident[16];
    uint16_t type, machine;
    uint32_t version, entry, phoff, shoff, flags;
    uint16_t ehsize, phentsize, phnum, shentsize, shnum, shstrndx;
};

struct ProgramHeader {
    uint32_t type, offset, vaddr, paddr, filesz, memsz, flags, align;
};

struct Section {
    std::string name;  // from the section name table
    uint32_t name_offset, type, flags, addr, offset, size, link, info, addralign, entsize;
};

struct Symbol {
    std::string name;  // from the table that .symtab links to
    uint32_t name_offset, value, size;
    uint8_t info, other;
    uint16_t shndx;
    uint8_t binding() const { return info >> 4; }
    uint8_t type() const { return info & 0xf; }
};

class File {
public:
    // Parses `bytes`; throws Error on anything it cannot read safely.
    explicit File(std::vector<uint8_t> bytes);

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    const Header& header() const { return header_; }
    const std::vector<ProgramHeader>& segments() const { return segments_; }
    const std::vector<Section>& sections() const { return sections_; }
    const std::vector<Symbol>& symbols() const { return symbols_; }  // .symtab, in order

    const Section* section(const std::string& name) const;
    std::optional<uint32_t> symbol_value(const std::string& name) const;
    // The file bytes of a segment or section (throws Error if they lie outside the file).
    std::vector<uint8_t> contents(const ProgramHeader& segment) const;
    std::vector<uint8_t> contents(const Section& section) const;

private:
    std::vector<uint8_t> bytes_;
    Header header_{};
    std::vector<ProgramHeader> segments_;
    std::vector<Section> sections_;
    std::vector<Symbol> symbols_;
};

File read_file(const std::string& path);  // throws Error naming the path, also when it cannot be read
bool has_elf_magic(const std::vector<uint8_t>& bytes);

}  // namespace elf

#endif
