// ELF32 big-endian reader: bounds-checked, fields kept as stored.
#include "elf.h"

#include <cstring>

#include "whole_file.h"

namespace elf {
namespace {

// Parses a whole ELF image in one pass inside the File constructor: the header first, then program
// headers, sections, section names and finally symbols, each stage relying on offsets and counts
// read before it. Reader turns stored bytes into integers without checking them, so a range goes
// through need before its fields are read. A failed check throws Error out of the constructor, so
// callers get no half-parsed File. Segment ranges are not checked while parsing, so contents
// checks again before it copies bytes out.
constexpr size_t kHeaderSize = 52, kPhdrSize = 32, kShdrSize = 40, kSymSize = 16;

// Borrows the vector by reference, so the bytes must outlive the Reader and keep their size while
// it is in use.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& b) : b_(b) {}
    void need(uint64_t offset, uint64_t size, const char* what) const {
        // Subtracting instead of adding keeps huge values from wrapping. In a 100-byte file,
        // offset 96 with size 8 fails because 8 > 4, while offset 100 with size 0 passes.
        if (offset > b_.size() || size > b_.size() - offset)
            throw Error(std::string(what) + " lies outside the file");
    }
    uint8_t u8(uint64_t o) const { return b_[o]; }
    uint16_t u16(uint64_t o) const { return static_cast<uint16_t>(b_[o] << 8 | b_[o + 1]); }
    uint32_t u32(uint64_t o) const {
        return uint32_t{b_[o]} << 24 | uint32_t{b_[o + 1]} << 16 | uint32_t{b_[o + 2]} << 8 | b_[o + 3];
    }
    // A NUL-terminated name at `offset` in the string table `table`.
    std::string name(const Section& table, uint32_t offset) const {
        // Rejecting offset == size keeps limit at 1 or more below; an empty table therefore
        // rejects even offset 0.
        if (offset >= table.size) throw Error("name offset outside its string table");
        need(table.offset, table.size, "string table");
        const char* start = reinterpret_cast<const char*>(b_.data()) + table.offset + offset;
        size_t limit = table.size - offset;
        size_t length = strnlen(start, limit);
        // strnlen returns the limit when it meets no NUL, so a name may not run on into bytes
        // after its table.
        if (length == limit) throw Error("unterminated name in a string table");
        return std::string(start, length);
    }

private:
    const std::vector<uint8_t>& b_;
};

}  // namespace

bool has_elf_magic(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 4 && bytes[0] == 0x7f && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F';
}

File::File(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
    // Built on the member, because the parameter has already been moved from.
    Reader r(bytes_);
    if (!has_elf_magic(bytes_)) throw Error("not an ELF file");
    // The magic test proves just four bytes; this covers the fixed offsets read below, the last
    // being 50 and 51.
    r.need(0, kHeaderSize, "ELF header");
    if (bytes_[4] != 1 || bytes_[5] != 2) throw Error("not a 32-bit big-endian ELF file");

    Header& h = header_;
    std::memcpy(h.ident, bytes_.data(), sizeof h.ident);
    h.type = r.u16(16);
    h.machine = r.u16(18);
    h.version = r.u32(20);
    h.entry = r.u32(24);
    h.phoff = r.u32(28);
    h.shoff = r.u32(32);
    h.flags = r.u32(36);
    h.ehsize = r.u16(40);
    h.phentsize = r.u16(42);
    h.phnum = r.u16(44);
    h.shentsize = r.u16(46);
    h.shnum = r.u16(48);
    h.shstrndx = r.u16(50);

    if (h.phnum != 0) {
        if (h.phentsize != kPhdrSize) throw Error("unexpected program header size");
        r.need(h.phoff, uint64_t{h.phnum} * kPhdrSize, "program header table");
    }
    for (unsigned i = 0; i < h.phnum; ++i) {
        uint64_t o = h.phoff + uint64_t{i} * kPhdrSize;
        segments_.push_back({r.u32(o), r.u32(o + 4), r.u32(o + 8), r.u32(o + 12), r.u32(o + 16),
                             r.u32(o + 20), r.u32(o + 24), r.u32(o + 28)});
    }

    // A file without sections is accepted and simply ends up with no section names and no symbols.
    if (h.shnum != 0) {
        if (h.shentsize != kShdrSize) throw Error("unexpected section header size");
        r.need(h.shoff, uint64_t{h.shnum} * kShdrSize, "section header table");
        if (h.shstrndx >= h.shnum) throw Error("section name table index out of range");
    }
    for (unsigned i = 0; i < h.shnum; ++i) {
        uint64_t o = h.shoff + uint64_t{i} * kShdrSize;
        // The name stays blank for now: the name table is itself a section and may come later in
        // the table.
        sections_.push_back({"", r.u32(o), r.u32(o + 4), r.u32(o + 8), r.u32(o + 12), r.u32(o + 16),
                             r.u32(o + 20), r.u32(o + 24), r.u32(o + 28), r.u32(o + 32), r.u32(o + 36)});
    }
    if (h.shnum != 0) {
        const Section names = sections_[h.shstrndx];
        for (Section& s : sections_) s.name = r.name(names, s.name_offset);
    }

    for (const Section& s : sections_) {
        if (s.type != kShtSymtab) continue;
        if (s.entsize != kSymSize) throw Error("unexpected symbol size");
        // The link is used as an index into sections_ just below.
        if (s.link >= sections_.size()) throw Error("symbol table links to no section");
        r.need(s.offset, s.size, "symbol table");
        const Section& strings = sections_[s.link];
        // A partial entry at the end is ignored: a size of 40 yields entries at 0 and 16, since
        // one at 32 would need 48 bytes.
        for (uint64_t o = s.offset; o + kSymSize <= uint64_t{s.offset} + s.size; o += kSymSize) {
            Symbol sym{"", r.u32(o), r.u32(o + 4), r.u32(o + 8), r.u8(o + 12), r.u8(o + 13), r.u16(o + 14)};
            sym.name = r.name(strings, sym.name_offset);
            symbols_.push_back(sym);
        }
        break;  // one symbol table in the files we read
    }
}

const Section* File::section(const std::string& name) const {
    // The first of several equal names wins. The pointer refers into sections_, so it is valid
    // only while this File lives.
    for (const Section& s : sections_)
        if (s.name == name) return &s;
    return nullptr;
}

std::optional<uint32_t> File::symbol_value(const std::string& name) const {
    for (const Symbol& s : symbols_)
        if (s.name == name) return s.value;
    return std::nullopt;
}

std::vector<uint8_t> File::contents(const ProgramHeader& segment) const {
    Reader(bytes_).need(segment.offset, segment.filesz, "segment");
    auto begin = bytes_.begin() + segment.offset;
    // Copies filesz bytes, not memsz, so a zero-filled tail of the segment is not part of the
    // result.
    return {begin, begin + segment.filesz};
}

std::vector<uint8_t> File::contents(const Section& section) const {
    Reader(bytes_).need(section.offset, section.size, "section");
    auto begin = bytes_.begin() + section.offset;
    return {begin, begin + section.size};
}

File read_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    try {
        bytes = whole_file::read(path);
    } catch (const whole_file::Error& e) {
        throw Error(e.what());
    }
    try {
        // Parse errors know nothing of the path, so it is added here; read errors pass through
        // with their text unchanged.
        return File(std::move(bytes));
    } catch (const Error& e) {
        throw Error(path + ": " + e.what());
    }
}

}  // namespace elf
