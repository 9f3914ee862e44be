// The rig's own tests, on tiny programs (rig_programs.S) cross-assembled at build time: the
// UART model, the run ends, the instruction records, memory and calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "elf.h"
#include "rig.h"
#include "show.h"

namespace {

using rig::End;
namespace reg = rig::reg;

using show::escaped;

struct Programs {
    std::vector<uint8_t> image;  // .text, linked at the link address
    elf::File file;
    uint32_t at(const char* name) const {
        auto v = file.symbol_value(name);
        if (!v) throw std::runtime_error(std::string("no symbol ") + name);
        return *v;
    }
    // The same program in a copy of the image placed at `base`.
    uint32_t at(const char* name, uint32_t base) const { return at(name) - LINK_ADDRESS + base; }
};

const Programs& programs() {
    static const Programs p = [] {
        elf::File file = elf::read_file(RIG_PROGRAMS);
        const elf::Section* text = file.section(".text");
        if (!text || text->addr != LINK_ADDRESS) throw std::runtime_error("test programs not at the link address");
        std::vector<uint8_t> image = file.contents(*text);
        return Programs{image, std::move(file)};
    }();
    return p;
}

// Boots the program `name` from the image at the link address.
rig::Outcome run(rig::Rig& board, const char* name, rig::BootOptions options = {}) {
    options.entry = LINK_ADDRESS;
    options.registers[reg::t9] = programs().at(name);
    if (options.budget == rig::BootOptions{}.budget) options.budget = 1'000'000;
    return board.boot(programs().image, options);
}

// --- UART model ------------------------------------------------------------------------

TEST(UartModel, ThreHeldClearForTheGivenNumberOfReadsAfterEachCharacter) {
    struct Case { uint32_t hold; uint32_t lsr_loads; };
    // The first character finds THRE set; each later one waits out `hold` reads, then one more.
    for (Case c : {Case{0, 3}, Case{1, 5}, Case{4, 11}}) {
        SCOPED_TRACE("hold " + std::to_string(c.hold));
        rig::Rig board;
        board.set_thre_hold(c.hold);
        rig::Outcome o = run(board, "uart_polled");
        EXPECT_EQ(o.end, End::kHalted) << o.describe();
        EXPECT_EQ(o.pc, programs().at("halt"));
        EXPECT_EQ(escaped("ok\n"), escaped(board.console()));
        EXPECT_EQ(o.registers.gpr[reg::s0], c.lsr_loads);
        for (const auto& v : board.uart_violations()) ADD_FAILURE() << v.describe();
    }
}

TEST(UartModel, FlagsStoresWhileBusyAndEveryOtherKindOfAccess) {
    using V = rig::UartViolation;
    struct Flag { V::Kind kind; uint32_t offset, size; bool write; };
    const std::vector<Flag> bad_accesses = {
        {V::kBadAccess, 0x17, 1, false},  // byte load of LSR
        {V::kBadAccess, 0x00, 4, false},  // load of THR
        {V::kBadAccess, 0x00, 2, true},   // halfword store to THR
        {V::kBadAccess, 0x08, 4, true},   // another register
    };
    struct Case { uint32_t hold; bool second_store_flagged; };
    for (Case c : {Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE("hold " + std::to_string(c.hold));
        rig::Rig board;
        board.set_thre_hold(c.hold);
        rig::Outcome o = run(board, "uart_unpolled");
        EXPECT_EQ(o.end, End::kHalted) << o.describe();
        // Word stores to THR reach the console even when flagged; the bad ones never do.
        EXPECT_EQ(escaped("AA"), escaped(board.console()));

        std::vector<Flag> expected;
        if (c.second_store_flagged) expected.push_back({V::kThrWhileBusy, 0, 4, true});
        expected.insert(expected.end(), bad_accesses.begin(), bad_accesses.end());
        const auto& got = board.uart_violations();
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(got[i].describe());
            EXPECT_EQ(got[i].kind, expected[i].kind);
            EXPECT_EQ(got[i].offset, expected[i].offset);
            EXPECT_EQ(got[i].size, expected[i].size);
            EXPECT_EQ(got[i].write, expected[i].write);
            if (got[i].write) {
                EXPECT_EQ(got[i].value & 0xff, uint32_t{'A'});
            }
        }
    }
}

// --- How a run ends --------------------------------------------------------------------

TEST(RunEnds, HaltBudgetStopAndFaults) {
    struct Case {
        const char* program;
        uint64_t budget;
        std::optional<const char*> stop_at;
        End end;
        const char* pc_symbol;  // where the run must end, if it says
    };
    const Case cases[] = {
        {"halt", 0, {}, End::kHalted, "halt"},
        {"halt_jump", 0, {}, End::kHalted, "halt_jump"},
        {"halt_padded", 0, {}, End::kHalted, "halt_padded"},
        {"spin", 1000, {}, End::kBudgetExhausted, nullptr},  // a loop with an effect is no halt
        {"count", 0, "stop_here", End::kStopReached, "stop_here"},
        {"fetch_unmapped", 0, {}, End::kFault, nullptr},
        {"breakpoint", 0, {}, End::kFault, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        rig::Rig board;
        rig::BootOptions options;
        if (c.budget) options.budget = c.budget;
        if (c.stop_at) options.stop_at = programs().at(*c.stop_at);
        rig::Outcome o = run(board, c.program, options);
        EXPECT_EQ(o.end, c.end) << o.describe();
        if (c.pc_symbol) {
            EXPECT_EQ(o.pc, programs().at(c.pc_symbol)) << o.describe();
        }
        EXPECT_FALSE(o.kernel_entry);
        if (c.budget) {
            EXPECT_LE(o.instructions, c.budget);
            EXPECT_GE(o.instructions, c.budget - 1);  // the loop is one two-instruction block
        }
    }
}

TEST(RunEnds, StopAddressEndsTheRunBeforeItsInstruction) {
    rig::Rig board;
    rig::BootOptions options;
    options.stop_at = programs().at("stop_here");
    rig::Outcome o = run(board, "count", options);
    ASSERT_EQ(o.end, End::kStopReached) << o.describe();
    EXPECT_EQ(o.registers.gpr[reg::v0], 2u);
    EXPECT_EQ(o.registers.pc, programs().at("stop_here"));
}

TEST(RunEnds, FaultsSayWhatUnicornReported) {
    rig::Rig board;
    rig::Outcome o = run(board, "fetch_unmapped");
    ASSERT_EQ(o.end, End::kFault);
    EXPECT_EQ(o.error, UC_ERR_FETCH_UNMAPPED) << o.describe();

    rig::Outcome b = run(board, "breakpoint");
    ASSERT_EQ(b.end, End::kFault);
    EXPECT_GE(b.exception, 0) << b.describe();
    EXPECT_EQ(b.last_block, programs().at("breakpoint"));
}

// --- Kernel entry and instruction records ------------------------------------------------

// `records` runs at the load address, goes on at the link address, then jumps to the
// kernel address, where the image's first copy sends it round again. Only the first pass
// through each copy may be recorded: the first copy is dead once the link copy runs, and
// the link copy once the kernel runs.
TEST(Records, CacheSyncMtc0AtTheRunAndLinkAddressesUntilTheKernelRuns) {
    const Programs& p = programs();
    struct Case { uint64_t kernel_budget; End end; };
    for (Case c : {Case{0, End::kKernelEntered}, Case{200, End::kBudgetExhausted}}) {
        SCOPED_TRACE("kernel budget " + std::to_string(c.kernel_budget));
        rig::Rig board;
        board.write(LINK_ADDRESS, p.image);  // the copy that a loader would have made
        rig::BootOptions options;
        options.entry = LOAD_ADDRESS;
        options.args = {0, 0xffffffff, 0x12345678, 0x80000000};
        options.registers[reg::t9] = p.at("records", LOAD_ADDRESS);
        options.code_size = static_cast<uint32_t>(p.image.size());
        options.kernel_budget = c.kernel_budget;
        options.budget = 100'000;
        rig::Outcome o = board.boot(p.image, options);

        EXPECT_EQ(o.end, c.end) << o.describe();
        ASSERT_TRUE(o.kernel_entry);
        EXPECT_EQ(o.kernel_entry->pc, uint32_t{KERNEL_ADDRESS});
        for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(o.kernel_entry->gpr[reg::a0 + i], options.args[i]);

        uint32_t run_pc = p.at("records", LOAD_ADDRESS), link_pc = p.at("records_link");
        const auto& cache = board.cache_ops();
        ASSERT_EQ(cache.size(), 3u);
        EXPECT_EQ(cache[0].pc, run_pc + 8);
        EXPECT_EQ(cache[0].op, 0x15u);
        EXPECT_EQ(cache[0].address, 0x81234580u);
        EXPECT_EQ(cache[1].pc, run_pc + 12);
        EXPECT_EQ(cache[1].op, 0x10u);
        EXPECT_EQ(cache[1].address, 0x8123455cu);  // negative offset
        EXPECT_EQ(cache[2].pc, link_pc);
        EXPECT_EQ(cache[2].address, 0x81234560u);

        const auto& syncs = board.syncs();
        ASSERT_EQ(syncs.size(), 2u);
        EXPECT_EQ(syncs[0].pc, run_pc + 16);
        EXPECT_EQ(syncs[1].pc, link_pc + 4);

        struct M { uint32_t pc, reg, select, value; };
        const M want[] = {{run_pc + 20, 14, 0, 0x81234560}, {run_pc + 24, 16, 2, 0}, {link_pc + 8, 14, 0, 0}};
        const auto& mtc0 = board.mtc0s();
        ASSERT_EQ(mtc0.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(mtc0[i].pc, want[i].pc) << i;
            EXPECT_EQ(mtc0[i].reg, want[i].reg) << i;
            EXPECT_EQ(mtc0[i].select, want[i].select) << i;
            EXPECT_EQ(mtc0[i].value, want[i].value) << i;
        }
        // One order across the three kinds, as executed.
        EXPECT_LT(cache[1].order, syncs[0].order);
        EXPECT_LT(syncs[0].order, mtc0[0].order);
        EXPECT_LT(mtc0[1].order, cache[2].order);
        EXPECT_LT(cache[2].order, syncs[1].order);
    }
}

TEST(Records, NothingRecordedWithoutACodeRange) {
    rig::Rig board;
    board.write(LINK_ADDRESS, programs().image);
    rig::BootOptions options;
    options.entry = LOAD_ADDRESS;
    options.registers[reg::t9] = programs().at("records", LOAD_ADDRESS);
    rig::Outcome o = board.boot(programs().image, options);
    EXPECT_EQ(o.end, End::kKernelEntered) << o.describe();
    EXPECT_TRUE(board.cache_ops().empty());
    EXPECT_TRUE(board.syncs().empty());
    EXPECT_TRUE(board.mtc0s().empty());
}

TEST(Records, ConfigReadsTheChosenStartingValueAndFollowsWrites) {
    struct Case { std::optional<uint32_t> config; uint32_t first_read, second_read; };
    const Case cases[] = {
        {std::nullopt, 0x80008482, 0x80008483},  // the 24Kc model's own register: K0 = 2
        {0x12345672, 0x12345672, 0x12345673},
        {0xffffffff, 0xffffffff, 0xfffffffb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config ? std::to_string(*c.config) : "model");
        rig::Rig board;
        rig::BootOptions options;
        options.config = c.config;
        options.code_size = static_cast<uint32_t>(programs().image.size());
        rig::Outcome o = run(board, "config_read", options);
        EXPECT_EQ(o.end, End::kHalted) << o.describe();
        EXPECT_EQ(o.registers.gpr[reg::s0], c.first_read);
        EXPECT_EQ(o.registers.gpr[reg::s1], c.second_read);
        ASSERT_EQ(board.mtc0s().size(), 1u);
        EXPECT_EQ(board.mtc0s()[0].value, c.second_read);
    }
}

TEST(Records, WritesIntoAWatchedRange) {
    rig::Rig board;
    rig::BootOptions options;
    options.watch_writes = {{0x80100100, 0x80100108}};
    rig::Outcome o = run(board, "stores", options);
    EXPECT_EQ(o.end, End::kHalted) << o.describe();
    const auto& w = board.writes();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].address, 0x80100103u);
    EXPECT_EQ(w[0].size, 1u);
    EXPECT_EQ(w[0].value, 0x00u);  // the low byte of 0x80100000
    EXPECT_EQ(w[1].address, 0x80100104u);
    EXPECT_EQ(w[1].size, 4u);
    EXPECT_EQ(w[1].value, 0x80100000u);
    EXPECT_EQ(board.read_word(0x80100104), 0x80100000u);
}

// --- Memory and calls --------------------------------------------------------------------

TEST(Memory, BothWindowsReachTheSameBytesAndNothingBeyondRam) {
    rig::Rig board(1u << 20);
    board.write_word(0xa0000ff0, 0xdeadbeef);
    EXPECT_EQ(board.read_word(0x80000ff0), 0xdeadbeefu);
    EXPECT_EQ(board.read(0x80000ff0, 4), (std::vector<uint8_t>{0xde, 0xad, 0xbe, 0xef}));
    EXPECT_NO_THROW(board.read(0x800ffffc, 4));
    EXPECT_THROW(board.read(0x800ffffe, 4), rig::Error);
    EXPECT_THROW(board.write_word(0x80100000, 0), rig::Error);
    EXPECT_THROW(board.read(0x7ffffffc, 4), rig::Error);
    EXPECT_THROW(rig::Rig(5u << 10), rig::Error);  // not a whole number of pages
}

TEST(Calls, ArgumentsStackAndResult) {
    const Programs& p = programs();
    rig::Rig board;
    board.write(LINK_ADDRESS, p.image);

    rig::CallResult sum = board.call(p.at("add4"), {1, 20, 300, 0xfffff000});
    ASSERT_TRUE(sum.returned()) << sum.outcome.describe();
    EXPECT_EQ(sum.v0, 0xfffff141u);

    uint32_t words = board.place_words(0x80200000, {5, 7, 0x100, 0xffffffff});
    rig::CallOptions options;
    options.sp = 0x80300000;
    rig::CallResult total = board.call(p.at("sum_words"), {words, 4, 0, 0}, options);
    ASSERT_TRUE(total.returned()) << total.outcome.describe();
    EXPECT_EQ(total.v0, 0x10bu);
    EXPECT_EQ(total.outcome.registers.gpr[reg::sp], 0x80300000u);
    EXPECT_EQ(board.read_word(0x80300000 - 4), 4u);  // the frame lay below sp

    rig::CallResult stuck = board.call(p.at("halt"), {0, 0, 0, 0});
    EXPECT_FALSE(stuck.returned());
    EXPECT_EQ(stuck.outcome.end, End::kHalted);
}

TEST(Calls, PlaceStringIsNulTerminated) {
    rig::Rig board;
    uint32_t s = board.place_string(0x80001000, "ab");
    EXPECT_EQ(board.read(s, 3), (std::vector<uint8_t>{'a', 'b', 0}));
}

// --- Block observer ----------------------------------------------------------------------

struct Block {
    uint32_t address, instructions, sp;
    bool operator==(const Block& o) const { return address == o.address && instructions == o.instructions && sp == o.sp; }
};

std::string shown(const std::vector<Block>& blocks) {
    std::string out;
    for (const Block& b : blocks) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%08x x%u sp %08x\n", b.address, b.instructions, b.sp);
        out += buf;
    }
    return out;
}

// The observer sees the blocks whose instructions the run counts, each once, and no other:
// whatever ends the run, its counts add up to the run's.
TEST(Observer, CountsAddUpToTheRunsWhateverEndsIt) {
    struct Case { const char* program; uint64_t budget; End end; };
    const Case cases[] = {
        {"uart_polled", 0, End::kHalted},        // the halt loop's first pass counts, its repeat not
        {"spin", 1001, End::kBudgetExhausted},   // the block that would overrun is not run
        {"fetch_unmapped", 0, End::kFault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        rig::Rig board;
        rig::BootOptions options;
        if (c.budget) options.budget = c.budget;
        std::vector<uint32_t> seen;
        uint64_t total = 0;
        options.observe = [&](uint32_t address, uint32_t instructions) {
            seen.push_back(address);
            total += instructions;
        };
        rig::Outcome o = run(board, c.program, options);
        EXPECT_EQ(o.end, c.end) << o.describe();
        EXPECT_EQ(total, o.instructions);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front(), uint32_t{LINK_ADDRESS});  // the dispatch through t9
        if (c.end == End::kHalted) {
            EXPECT_EQ(std::count(seen.begin(), seen.end(), o.pc), 1);
        }
    }

    // At the kernel entry the run stops before the kernel's first block.
    const Programs& p = programs();
    rig::Rig board;
    board.write(LINK_ADDRESS, p.image);
    rig::BootOptions options;
    options.entry = LOAD_ADDRESS;
    options.registers[reg::t9] = p.at("records", LOAD_ADDRESS);
    std::vector<uint32_t> seen;
    uint64_t total = 0;
    options.observe = [&](uint32_t address, uint32_t instructions) {
        seen.push_back(address);
        total += instructions;
    };
    rig::Outcome o = board.boot(p.image, options);
    ASSERT_EQ(o.end, End::kKernelEntered) << o.describe();
    EXPECT_EQ(total, o.instructions);
    // The first copy's dispatch lies at the kernel address too; the kernel's own block is not seen.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), uint32_t{KERNEL_ADDRESS}), 1);
    EXPECT_EQ(seen.back(), p.at("records_link"));
}

// A call's blocks in order, with sp as each block starts, and nothing of the return address.
TEST(Observer, CallBlocksInOrderWithTheRegistersAtTheirStart) {
    const Programs& p = programs();
    rig::Rig board;
    board.write(LINK_ADDRESS, p.image);
    uint32_t words = board.place_words(0x80200000, {5, 7, 0x100, 0xffffffff});
    rig::CallOptions options;
    options.sp = 0x80300000;
    std::vector<Block> seen;
    options.observe = [&](uint32_t address, uint32_t instructions) {
        seen.push_back({address, instructions, board.gpr(reg::sp)});
    };
    rig::CallResult r = board.call(p.at("sum_words"), {words, 4, 0, 0}, options);
    ASSERT_TRUE(r.returned()) << r.outcome.describe();
    EXPECT_EQ(r.v0, 0x10bu);

    // Blocks end after a branch's delay slot: the frame and the first test, then per word
    // the addition and the next test, then the return.
    const uint32_t frame = 0x80300000 - 8;
    std::vector<Block> expected = {{p.at("sum_words"), 5, 0x80300000}};
    for (int i = 0; i < 4; ++i) {
        expected.push_back({p.at("sum_add"), 5, frame});
        expected.push_back({p.at("sum_next"), 2, frame});
    }
    expected.push_back({p.at("sum_done"), 3, frame});
    EXPECT_EQ(shown(expected), shown(seen));
    EXPECT_EQ(r.outcome.instructions, 36u);  // the return address's block is none of the call's
}

// --- ELF reader ----------------------------------------------------------------------------

TEST(ElfReader, RefusesWhatItCannotReadSafely) {
    std::vector<uint8_t> good = programs().file.bytes();
    struct Case { const char* name; std::vector<uint8_t> bytes; };
    std::vector<Case> cases;
    cases.push_back({"not ELF", {'n', 'o', 'p', 'e', 1, 2}});
    cases.push_back({"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 40)});
    std::vector<uint8_t> little = good;
    little[5] = 1;
    cases.push_back({"little-endian", little});
    std::vector<uint8_t> cut = good;
    cut.resize(good.size() - 8);  // the section header table is last
    cases.push_back({"section table cut short", cut});
    std::vector<uint8_t> shstrndx = good;
    shstrndx[50] = 0x7f;
    cases.push_back({"name table index", shstrndx});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(elf::File{c.bytes}, elf::Error);
    }
    EXPECT_NO_THROW(elf::File{good});
}

}  // namespace
