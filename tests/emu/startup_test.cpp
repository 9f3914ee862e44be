// The entry code on the real cross-built image, in the emulator, stopped at boot_main's first
// instruction: control registers, relocation copy and write-back, BSS clear, stack, registers
// passed through. Plus the container's fields, against the image's actual size.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "elf.h"
#include "image_build.h"
#include "rig.h"
#include "show.h"

namespace {

using rig::End;
namespace reg = rig::reg;

constexpr uint32_t kUncachedLoad = 0xa0060000;
constexpr uint32_t kEhb = 0x000000c0, kNop = 0;

using show::hex;

// EXPECT that two byte runs are equal, printing both around the first difference.
void expect_bytes(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual, const std::string& what) {
    EXPECT_TRUE(show::bytes_equal(expected, actual)) << what;
}

// An image with its files and the linked program's symbols.
struct Image {
    std::string name;
    std::string bin, elf, linked;
    std::vector<uint8_t> bytes;  // loader.bin
    rig::Symbols symbols;
    BuiltImage built;            // owns the directory when the test built the image

    uint32_t sym(const char* s) const { return symbols.at(s); }
    uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }
};

std::unique_ptr<Image> open_image(std::string name, std::string dir, BuiltImage built = {}) {
    auto image = std::make_unique<Image>();
    image->name = std::move(name);
    image->bin = dir + "/loader.bin";
    image->elf = dir + "/loader.elf";
    image->linked = dir + "/loader-linked.elf";
    image->bytes = read_file(image->bin);
    image->symbols = rig::load_symbols(image->linked);
    image->built = std::move(built);
    return image;
}

std::unique_ptr<Image> build(const char* name, uint32_t payload_size) {
    BuiltImage built = build_image(name, header_only_payload(payload_size - 13));
    if (!built.ok()) throw std::runtime_error(std::string(name) + ": " + built.error);
    std::string dir = built.dir;
    return open_image(name, dir, std::move(built));
}

// The build's own image, and three linked here around the 32-byte rule for _bss_start: one
// whose end is a multiple of 32 (nothing carried past it), one that leaves 28 bytes to carry,
// and one whose size is no multiple of 4 (27 bytes to carry; padding in the container).
const std::vector<std::unique_ptr<Image>>& images() {
    static const std::vector<std::unique_ptr<Image>> all = [] {
        std::vector<std::unique_ptr<Image>> v;
        v.push_back(open_image("default image", ZARVOTH_BUILD_DIR));
        auto probe = build("probe", 13 + 1000);
        uint32_t code_and_strings = probe->sym("_payload_start") - LINK_ADDRESS;
        uint32_t aligned = 13 + 4096 + (32 - (code_and_strings + 13 + 4096) % 32) % 32;
        v.push_back(build("end-on-a-line", aligned));
        v.push_back(build("end-28-short", aligned + 4));
        v.push_back(build("end-off-a-word", aligned + 5));  // no multiple of 4: padding before .symtab
        return v;
    }();
    return all;
}

// --- Entry ---------------------------------------------------------------------------------

struct EntryCase {
    const char* name;
    uint32_t entry;
    std::array<uint32_t, 4> args;
    uint32_t status_in, status_out;
    std::optional<uint32_t> config_in;  // unset: the 24Kc model's own Config, 0x80008482
    uint32_t config_out;
};

const EntryCase kEntryCases[] = {
    // where it is entered, with Status and Config starting values and their results
    {"load address", LOAD_ADDRESS, {0x00000000, 0x00000000, 0x00000000, 0x00000000},
     0x00400004, 0x10400000, std::nullopt, 0x80008483},
    {"load address, IM and IE set", LOAD_ADDRESS, {0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff},
     0x0000ff01, 0x1000ff00, 0x80240482, 0x80240483},
    {"load address, all ones", LOAD_ADDRESS, {0x12345678, 0x9abcdef0, 0x00000001, 0x80000000},
     0xffffffff, 0xffffffe0, 0xffffffff, 0xfffffffb},
    {"load address, K0 already 3", LOAD_ADDRESS, {1, 2, 3, 4}, 0x00400004, 0x10400000, 0x00000003, 0x00000003},
    {"link address", LINK_ADDRESS, {0xdeadbeef, 0, 0xffffffff, 0x81800000},
     0x00400004, 0x10400000, 0x80008482, 0x80008483},
    {"link address, all ones", LINK_ADDRESS, {5, 6, 7, 8}, 0xffffffff, 0xffffffe0, 0x7ffffffa, 0x7ffffffb},
    {"uncached window", kUncachedLoad, {0xa5a5a5a5, 0x5a5a5a5a, 0, 0xffffffff},
     0x00400004, 0x10400000, 0x80008482, 0x80008483},
};

// The seven coprocessor 0 writes, in order, and what must follow each.
struct Cp0Write { uint32_t reg; bool status, config; std::optional<uint32_t> follower; };
const Cp0Write kCp0Writes[] = {
    {18, false, false, std::nullopt},  // WatchLo
    {19, false, false, std::nullopt},  // WatchHi
    {13, false, false, std::nullopt},  // Cause
    {12, true, false, kEhb},           // Status, then a hazard barrier
    {16, false, true, kNop},           // Config, then one plain no-op
    {9, false, false, std::nullopt},   // Count
    {11, false, false, kEhb},          // Compare, then a hazard barrier
};

uint32_t start_value(unsigned n) { return 0x5e000000u | n << 16 | n; }  // distinct per register

bool may_change(unsigned n) {  // the temporaries, and ra and sp, which startup sets
    return (n >= reg::t0 && n <= reg::t7) || n == reg::t8 || n == reg::t9 || n == reg::ra || n == reg::sp;
}

TEST(Startup, EntryTable) {
    for (const auto& image : images()) {
        const uint32_t bss_start = image->sym("_bss_start"), bss_end = image->sym("_bss_end");
        const uint32_t stack_top = image->sym("_stack_top"), boot_main = image->sym("boot_main");
        const uint32_t code_size = image->sym("_code_end") - LINK_ADDRESS;
        const uint32_t copy_size = bss_start - LINK_ADDRESS;
        ASSERT_EQ(bss_start % 32, 0u) << image->name;
        ASSERT_GE(bss_start, LINK_ADDRESS + image->size());
        ASSERT_LT(bss_start, LINK_ADDRESS + image->size() + 32);
        ASSERT_EQ(image->sym("_payload_end"), LINK_ADDRESS + image->size());

        for (const EntryCase& c : kEntryCases) {
            SCOPED_TRACE(image->name + ", " + c.name);
            const bool copies = c.entry != LINK_ADDRESS;
            rig::Rig board;

            // Whatever memory held: the bytes after the image where it runs (some of them
            // carried along by the copy), the link range, the boot record, the stack's top.
            board.fill(c.entry + image->size(), 64, 0xc3);
            if (copies) board.fill(LINK_ADDRESS, copy_size + 32 + 64, 0xee);
            board.place_words(bss_start, {0xdeadbeef, 0xffffffff, 1, 0x80000000, 0x12345678, 7, 0xa5a5a5a5, 3});
            const std::vector<uint8_t> top = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
            board.write(stack_top - 16, top);

            rig::BootOptions options;
            options.entry = c.entry;
            options.args = c.args;
            for (unsigned n = 1; n < 32; ++n) options.registers[n] = start_value(n);
            options.status = c.status_in;
            options.config = c.config_in;
            options.code_size = code_size;
            options.stop_at = boot_main;
            options.watch_writes = {{bss_start, bss_end}, {stack_top - 16, stack_top}};
            rig::Outcome o = board.boot(image->bytes, options);
            ASSERT_EQ(o.end, End::kStopReached) << o.describe();
            ASSERT_EQ(o.pc, boot_main);

            // Registers: the boot arguments and everything but the temporaries pass through.
            const rig::Registers& r = o.registers;
            for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(hex(r.gpr[reg::a0 + i]), hex(c.args[i])) << "a" << i;
            for (unsigned n = 1; n < 32; ++n) {
                if (may_change(n) || (n >= reg::a0 && n <= reg::a3)) continue;
                EXPECT_EQ(hex(r.gpr[n]), hex(start_value(n))) << "register $" << n;
            }
            EXPECT_EQ(hex(r.gpr[reg::sp]), hex(stack_top - 16));
            EXPECT_EQ(hex(r.gpr[reg::ra]), hex(image->sym("anchor") - LINK_ADDRESS + c.entry));
            EXPECT_EQ(hex(r.status), hex(c.status_out));

            // The seven coprocessor 0 writes, in order, from the run address, with their barriers.
            const auto& m = board.mtc0s();
            ASSERT_EQ(m.size(), std::size(kCp0Writes));
            for (size_t i = 0; i < m.size(); ++i) {
                const Cp0Write& want = kCp0Writes[i];
                SCOPED_TRACE("coprocessor 0 write " + std::to_string(i + 1));
                EXPECT_EQ(m[i].reg, want.reg);
                EXPECT_EQ(m[i].select, 0u);
                uint32_t value = want.status ? c.status_out : want.config ? c.config_out : 0;
                EXPECT_EQ(hex(m[i].value), hex(value));
                ASSERT_GE(m[i].pc, c.entry);
                ASSERT_LT(m[i].pc - c.entry + 4, code_size);
                const uint8_t* next = &image->bytes[m[i].pc - c.entry + 4];
                uint32_t follower = uint32_t{next[0]} << 24 | next[1] << 16 | next[2] << 8 | next[3];
                if (want.follower) EXPECT_EQ(hex(follower), hex(*want.follower));
                else EXPECT_NE(follower, kEhb);
            }

            // The link range up to _bss_start: the image and the bytes that followed it where
            // it ran (copied along, or already there at the link address).
            std::vector<uint8_t> copied = image->bytes;
            copied.resize(copy_size, 0xc3);
            expect_bytes(copied, board.read(LINK_ADDRESS, copy_size), "link range up to _bss_start");
            if (copies) expect_bytes(std::vector<uint8_t>(64, 0xee), board.read(bss_end, 64), "stack below the copy's end");

            // The write-back: every line of the copy, D then I, ascending, then one sync.
            const auto& cache = board.cache_ops();
            const auto& syncs = board.syncs();
            if (copies) {
                ASSERT_EQ(cache.size(), 2 * (copy_size / 32));
                for (size_t i = 0; i < cache.size(); ++i) {
                    uint32_t line = LINK_ADDRESS + 32 * static_cast<uint32_t>(i / 2);
                    if (cache[i].address != line || cache[i].op != (i % 2 ? 0x10u : 0x15u)) {
                        ADD_FAILURE() << "cache operation " << i << ": op " << hex(cache[i].op) << " at "
                                      << hex(cache[i].address) << ", expected op " << (i % 2 ? "0x10" : "0x15")
                                      << " at " << hex(line);
                        break;
                    }
                }
                EXPECT_EQ(hex(cache.front().address), hex(LINK_ADDRESS));
                EXPECT_EQ(hex(cache.back().address), hex(bss_start - 32));
                ASSERT_EQ(syncs.size(), 1u);
                EXPECT_GT(syncs[0].order, cache.back().order);
                EXPECT_LT(syncs[0].pc - c.entry, code_size);  // issued by the first copy
            } else {
                EXPECT_TRUE(cache.empty()) << cache.size() << " cache operations at the link address";
                EXPECT_TRUE(syncs.empty()) << syncs.size() << " syncs at the link address";
            }

            // The boot record: eight zero words, each stored once, ascending, after the sync.
            const auto& w = board.writes();
            std::vector<rig::MemWrite> bss, above_sp;
            for (const auto& x : w) (x.address >= bss_start && x.address < bss_end ? bss : above_sp).push_back(x);
            ASSERT_EQ(bss.size(), 8u);
            for (uint32_t i = 0; i < 8; ++i) {
                EXPECT_EQ(hex(bss[i].address), hex(bss_start + 4 * i));
                EXPECT_EQ(bss[i].size, 4u);
                EXPECT_EQ(bss[i].value, 0u);
                if (copies) {
                    EXPECT_GT(bss[i].order, syncs.back().order);
                }
            }
            expect_bytes(std::vector<uint8_t>(32, 0), board.read(bss_start, 32), "boot record");

            // The 16 bytes above sp: never written.
            EXPECT_TRUE(above_sp.empty()) << above_sp.size() << " stores above sp";
            expect_bytes(top, board.read(stack_top - 16, 16), "the 16 bytes above sp");

            // And the UART is not touched.
            EXPECT_EQ(board.console(), "");
            EXPECT_TRUE(board.uart_violations().empty());
        }
    }
}

// --- Container -----------------------------------------------------------------------------

std::string bytes_text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

TEST(Container, FieldsFollowTheImageSize) {
    for (const auto& image : images()) {
        SCOPED_TRACE(image->name);
        const uint32_t s = image->size();
        elf::File f = elf::read_file(image->elf);
        const std::vector<uint8_t>& file = f.bytes();

        // Layout: headers, zeros to 0x1000, the image, .symtab (on a 4-byte boundary, so after
        // up to 3 zero bytes when the image's size is no multiple of 4), .strtab, .shstrtab,
        // padding, the section header table last.
        const uint32_t symtab = (0x1000 + s + 3) & ~3u, strtab = symtab + 96, shstrtab = strtab + 81;
        const uint32_t shoff = (shstrtab + 33 + 3) & ~3u;
        EXPECT_EQ(file.size(), shoff + 5 * 40);

        const elf::Header& h = f.header();
        const uint8_t ident[16] = {0x7f, 'E', 'L', 'F', 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        expect_bytes(std::vector<uint8_t>(ident, ident + 16), std::vector<uint8_t>(h.ident, h.ident + 16), "ident");
        EXPECT_EQ(h.type, 2);
        EXPECT_EQ(h.machine, 8);
        EXPECT_EQ(h.version, 1u);
        EXPECT_EQ(hex(h.entry), hex(LOAD_ADDRESS));
        EXPECT_EQ(h.phoff, 52u);
        EXPECT_EQ(hex(h.shoff), hex(shoff));
        EXPECT_EQ(h.flags, 0u);
        EXPECT_EQ(h.ehsize, 52);
        EXPECT_EQ(h.phentsize, 32);
        EXPECT_EQ(h.phnum, 1);
        EXPECT_EQ(h.shentsize, 40);
        EXPECT_EQ(h.shnum, 5);
        EXPECT_EQ(h.shstrndx, 4);

        ASSERT_EQ(f.segments().size(), 1u);
        const elf::ProgramHeader& p = f.segments()[0];
        EXPECT_EQ(p.type, elf::kPtLoad);
        EXPECT_EQ(p.offset, 0x1000u);
        EXPECT_EQ(hex(p.vaddr), hex(LOAD_ADDRESS));
        EXPECT_EQ(hex(p.paddr), hex(LOAD_ADDRESS));
        EXPECT_EQ(hex(p.filesz), hex(s));
        EXPECT_EQ(hex(p.memsz), hex(s));
        EXPECT_EQ(p.flags, 5u);  // read, execute
        EXPECT_EQ(p.align, 0x1000u);

        expect_bytes(std::vector<uint8_t>(0x1000 - 84, 0), {file.begin() + 84, file.begin() + 0x1000}, "fill to 0x1000");
        expect_bytes(image->bytes, f.contents(p), "the segment against loader.bin");
        expect_bytes(std::vector<uint8_t>(symtab - 0x1000 - s, 0), {file.begin() + 0x1000 + s, file.begin() + symtab},
                     "padding before .symtab");
        expect_bytes(std::vector<uint8_t>(shoff - shstrtab - 33, 0),
                     {file.begin() + shstrtab + 33, file.begin() + shoff}, "padding before the section headers");

        struct S { const char* name; uint32_t type, flags, addr, offset, size, link, info, align, entsize; };
        const S want[] = {
            {"", 0, 0, 0, 0, 0, 0, 0, 0, 0},
            {".text", elf::kShtProgbits, 6, LOAD_ADDRESS, 0x1000, s, 0, 0, 1, 0},  // alloc, exec
            {".symtab", elf::kShtSymtab, 0, 0, symtab, 96, 3, 2, 4, 16},
            {".strtab", elf::kShtStrtab, 0, 0, strtab, 81, 0, 0, 1, 0},
            {".shstrtab", elf::kShtStrtab, 0, 0, shstrtab, 33, 0, 0, 1, 0},
        };
        ASSERT_EQ(f.sections().size(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            const elf::Section& got = f.sections()[i];
            SCOPED_TRACE("section " + std::to_string(i));
            EXPECT_EQ(got.name, want[i].name);
            EXPECT_EQ(got.type, want[i].type);
            EXPECT_EQ(got.flags, want[i].flags);
            EXPECT_EQ(hex(got.addr), hex(want[i].addr));
            EXPECT_EQ(hex(got.offset), hex(want[i].offset));
            EXPECT_EQ(hex(got.size), hex(want[i].size));
            EXPECT_EQ(got.link, want[i].link);
            EXPECT_EQ(got.info, want[i].info);
            EXPECT_EQ(got.addralign, want[i].align);
            EXPECT_EQ(got.entsize, want[i].entsize);
        }
        EXPECT_EQ(bytes_text(f.contents(f.sections()[3])),
                  std::string("\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0_binary_loader_bin_end\0", 81));
        EXPECT_EQ(bytes_text(f.contents(f.sections()[4])), std::string("\0.symtab\0.strtab\0.shstrtab\0.text\0", 33));

        struct Y { const char* name; uint32_t value; uint8_t binding, type; uint16_t shndx; };
        const Y symbols[] = {
            {"", 0, elf::kStbLocal, elf::kSttNotype, elf::kShnUndef},
            {"", LOAD_ADDRESS, elf::kStbLocal, elf::kSttSection, 1},
            {"startup", LOAD_ADDRESS, elf::kStbGlobal, elf::kSttNotype, 1},
            {"_binary_loader_bin_size", s, elf::kStbGlobal, elf::kSttNotype, elf::kShnAbs},
            {"_binary_loader_bin_start", LOAD_ADDRESS, elf::kStbGlobal, elf::kSttNotype, 1},
            {"_binary_loader_bin_end", LOAD_ADDRESS + s, elf::kStbGlobal, elf::kSttNotype, 1},
        };
        ASSERT_EQ(f.symbols().size(), 6u);
        for (size_t i = 0; i < 6; ++i) {
            const elf::Symbol& got = f.symbols()[i];
            SCOPED_TRACE("symbol " + std::to_string(i));
            EXPECT_EQ(got.name, symbols[i].name);
            EXPECT_EQ(hex(got.value), hex(symbols[i].value));
            EXPECT_EQ(got.size, 0u);
            EXPECT_EQ(got.binding(), symbols[i].binding);
            EXPECT_EQ(got.type(), symbols[i].type);
            EXPECT_EQ(got.other, 0);
            EXPECT_EQ(got.shndx, symbols[i].shndx);
        }

        // The rig takes the same bytes from the container as from the flat image.
        expect_bytes(rig::load_image_file(image->bin), rig::load_image_file(image->elf), "container against flat image");
    }
}

}  // namespace
