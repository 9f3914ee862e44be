// The emulator rig over Unicorn: board memory, UART model, instruction records, run ends.
#include "rig.h"

#include <cstdio>

#include "elf.h"
#include "hex.h"
#include "whole_file.h"

namespace rig {
namespace {

// Never a MIPS32 pc (not word aligned), so uc_emu_start's own end test never fires: every
// run ends through uc_emu_stop from a hook, or by a fault.
constexpr uint64_t kNoUntil = 0xffffffff;

uint32_t be_word(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void check(uc_err err, const char* what) {
    // Turns a Unicorn status into an Error that names the failed step, so setup code can treat
    // each call as one that succeeds or throws.
    if (err != UC_ERR_OK) throw Error(std::string(what) + ": " + uc_strerror(err));
}

// Instruction fields.
uint32_t opcode(uint32_t w) { return w >> 26; }
uint32_t rs(uint32_t w) { return (w >> 21) & 31; }
uint32_t rt(uint32_t w) { return (w >> 16) & 31; }
uint32_t rd(uint32_t w) { return (w >> 11) & 31; }
// The cast to int16_t sign-extends: an immediate of 0xffff becomes -1.
int32_t simm(uint32_t w) { return static_cast<int16_t>(w & 0xffff); }

bool is_cache(uint32_t w) { return opcode(w) == 0x2f; }
bool is_sync(uint32_t w) { return (w & 0xfffff83f) == 0x0000000f; }     // SPECIAL, funct SYNC, any stype
// The mask leaves rt, rd and the select free: mtc0 $8, $16 is 0x40888000, which masks to
// 0x40800000.
bool is_mtc0(uint32_t w) { return (w & 0xffe007f8) == 0x40800000; }     // COP0, MT
bool is_mfc0(uint32_t w) { return (w & 0xffe007f8) == 0x40000000; }     // COP0, MF
bool is_filler(uint32_t w) { return w == 0 || w == 0x40 || w == 0xc0; } // nop, ssnop, ehb
constexpr uint32_t kConfigReg = 16;

// Whether the branch at `pc` always goes to `target`.
bool branches_always_to(uint32_t w, uint32_t pc, uint32_t target) {
    // Branch offsets count words from the delay slot. At pc 0x80000004 an immediate of -2 gives
    // 0x80000008 - 8 = 0x80000000.
    uint32_t relative = pc + 4 + static_cast<uint32_t>(simm(w) * 4);
    // A register equals itself whatever it holds, so this branch is taken every time.
    if (opcode(w) == 4 && rs(w) == rt(w)) return relative == target;          // beq r, r (b)
    if (opcode(w) == 1 && rt(w) == 1 && rs(w) == 0) return relative == target; // bgez $0 (b)
    // A jump replaces the low 28 bits and keeps the top four of its delay slot's address.
    if (opcode(w) == 2) return (((pc + 4) & 0xf0000000) | (w & 0x03ffffff) << 2) == target;  // j
    return false;
}

}  // namespace

// State of a single run. It is a local of boot or call, and the hooks reach it through run_, which
// is set before the first hook is added and returns to null when the run is over. The first fields
// are the caller's settings, the middle ones are progress kept by the hooks, and ended, end and pc
// are written by finish.
struct Rig::Run {
    bool boot = false;            // a boot watches for the kernel entry; a call does not
    uint64_t budget = 0;
    uint64_t kernel_budget = 0;
    uint32_t link_begin = 0, link_end = 0;  // the image's bytes at its link address
    std::optional<uint32_t> config;         // shadow of Config for the loader's mfc0 reads
    BlockObserver observe;
    std::optional<uint32_t> stop_at;        // also hooked per instruction, for a stop inside a block

    uint64_t instructions = 0;
    // One counter numbers cache operations, syncs, mtc0s, watched writes and console bytes, so
    // their separate lists can be merged back into the order in which they happened.
    uint64_t order = 0;
    uint32_t last_block = 0;
    bool at_link = false;         // the loader has run at its link address
    bool in_kernel = false;
    // The value of instructions at kernel entry; the kernel's own budget is measured from it.
    uint64_t kernel_start = 0;
    std::optional<Registers> kernel_entry;
    // Stays -1 unless on_interrupt records an exception number.
    int exception = -1;
    std::optional<uint32_t> unmapped_address;

    bool ended = false;
    End end = End::kFault;
    uint32_t pc = 0;

    // Each handle added for the run is kept here so that it can be removed again on both the
    // normal and the error path.
    std::vector<uc_hook> hooks;
};

std::string Outcome::describe() const {
    switch (end) {
    case End::kHalted: return "halted in the loop at " + hex(pc);
    case End::kKernelEntered: return "kernel entered at " + hex(pc);
    case End::kStopReached: return "stopped at " + hex(pc);
    case End::kBudgetExhausted: return "instruction budget exhausted (last block " + hex(last_block) + ")";
    case End::kFault:
        // A recorded exception number takes the place of Unicorn's error text, so the unmapped
        // address is shown only when there is no exception.
        if (exception >= 0)
            return "emulator fault: exception " + std::to_string(exception) + " at pc " + hex(pc) +
                   " (last block " + hex(last_block) + ")";
        return std::string("emulator fault: ") + uc_strerror(error) +
               (unmapped_address ? " of " + hex(*unmapped_address) : "") + " at pc " + hex(pc) + " (last block " +
               hex(last_block) + ")";
    }
    return "?";
}

std::string UartViolation::describe() const {
    std::string what = kind == kThrWhileBusy ? "THR store while THRE is clear" : "bad UART access";
    return what + ": " + std::to_string(size) + "-byte " + (write ? "store of " + hex(value) + " to" : "load from") +
           " offset " + hex(offset) + " (block " + hex(block) + ")";
}

namespace {

// The ELF machine number for MIPS.
constexpr uint16_t kMachineMips = 8;

std::vector<uint8_t> read_whole(const std::string& path) {
    try {
        // Rethrown as this namespace's Error with the text unchanged, so callers need not know
        // about whole_file.
        return whole_file::read(path);
    } catch (const whole_file::Error& e) {
        throw Error(e.what());
    }
}

}  // namespace

std::vector<uint8_t> load_image_file(const std::string& path) {
    std::vector<uint8_t> bytes = read_whole(path);
    // Without the ELF magic the file is taken as a raw image and returned whole.
    if (!elf::has_elf_magic(bytes)) return bytes;
    try {
        elf::File file(std::move(bytes));
        if (file.header().machine != kMachineMips) throw Error(path + ": not a MIPS ELF file");
        const elf::ProgramHeader* load = nullptr;
        // Other segment types are skipped, and a second loadable one is an error, because the
        // image must be one contiguous run of bytes. The load pointer refers into file, which
        // lives until contents has copied the bytes.
        for (const auto& segment : file.segments()) {
            if (segment.type != elf::kPtLoad) continue;
            if (load) throw Error(path + ": more than one loadable segment");
            load = &segment;
        }
        if (!load) throw Error(path + ": no loadable segment");
        // Caught here because an empty segment would otherwise come back as an empty image.
        if (load->filesz == 0) throw Error(path + ": the loadable segment is empty");
        return file.contents(*load);
    } catch (const elf::Error& e) {
        throw Error(path + ": " + e.what());
    }
}

std::optional<uint32_t> Symbols::find(const std::string& name) const {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

uint32_t Symbols::at(const std::string& name) const {
    auto value = find(name);
    if (!value) throw Error("no symbol " + name);
    return *value;
}

Symbols load_symbols(const std::string& path) {
    try {
        const elf::File file = elf::read_file(path);  // its errors name the path
        if (file.header().machine != kMachineMips) throw Error(path + ": not a MIPS ELF file");
        if (file.symbols().empty()) throw Error(path + ": no symbol table");
        Symbols symbols;
        std::map<std::string, bool> global;
        // A local label may repeat across objects; a global definition wins over it.
        for (const auto& s : file.symbols()) {
            if (s.name.empty() || s.shndx == elf::kShnUndef) continue;
            bool is_global = s.binding() != elf::kStbLocal;
            auto it = symbols.values.find(s.name);
            // Both maps are filled together, so global has an entry for each name in values. A
            // local then a global keeps the global; a global then a local keeps the global; two
            // locals, or two globals, keep the first.
            if (it == symbols.values.end() || (is_global && !global[s.name])) {
                symbols.values[s.name] = s.value;
                global[s.name] = is_global;
            }
        }
        return symbols;
    } catch (const elf::Error& e) {
        throw Error(e.what());
    }
}

Rig::Rig(uint32_t ram_bytes) : ram_bytes_(ram_bytes) {
    // Unicorn maps memory in 4 KiB pages. Zero needs its own test, since it passes the remainder
    // test.
    if (ram_bytes == 0 || ram_bytes % 0x1000 != 0 || ram_bytes > kMaxRamBytes)
        throw Error("RAM size must be a multiple of 4 KiB, at most 384 MiB: " + hex(ram_bytes));
    check(uc_open(UC_ARCH_MIPS, static_cast<uc_mode>(UC_MODE_MIPS32 | UC_MODE_BIG_ENDIAN), &uc_), "uc_open");
    try {
        // The model has to be chosen right after uc_open, before a later call such as uc_mem_map
        // initializes the engine.
        check(uc_ctl_set_cpu_model(uc_, UC_CPU_MIPS32_24KC), "selecting the 24Kc");
        // Unicorn maps KSEG0 and KSEG1 onto physical memory itself: this is physical 0, and
        // 0xa0000000 reaches the same bytes.
        check(uc_mem_map(uc_, kCachedBase, ram_bytes, UC_PROT_ALL), "mapping RAM");
        // The engine keeps this pointer for its callbacks, so the Rig must stay at the same
        // address as long as the engine is open.
        check(uc_mmio_map(uc_, kUartBase, 0x1000, on_uart_read, this, on_uart_write, this), "mapping the UART");
    } catch (...) {
        // The destructor does not run when a constructor throws, so the engine has to be closed
        // here.
        uc_close(uc_);
        throw;
    }
}

Rig::~Rig() { uc_close(uc_); }

void Rig::check_ram(uint32_t address, size_t size) const {
    // The same RAM is accepted through either window. Comparing against what is left avoids a
    // wrapping sum: with 0x1000 bytes of RAM, offset 0xffc takes 4 bytes but not 8, and offset
    // 0x1000 takes a size of 0.
    for (uint32_t base : {kCachedBase, kUncachedBase}) {
        if (address >= base && address - base <= ram_bytes_ && size <= ram_bytes_ - (address - base)) return;
    }
    throw Error("outside RAM: " + std::to_string(size) + " bytes at " + hex(address));
}

void Rig::write(uint32_t address, const void* data, size_t size) {
    check_ram(address, size);
    if (size) check(uc_mem_write(uc_, address, data, size), "writing memory");
}

std::vector<uint8_t> Rig::read(uint32_t address, size_t size) {
    check_ram(address, size);
    std::vector<uint8_t> bytes(size);
    if (size) check(uc_mem_read(uc_, address, bytes.data(), size), "reading memory");
    return bytes;
}

// Reads through the bounds check, so a word that crosses the end of RAM throws.
uint32_t Rig::read_word(uint32_t address) { return be_word(read(address, 4).data()); }

void Rig::write_word(uint32_t address, uint32_t value) {
    const uint8_t b[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    write(address, b, 4);
}

void Rig::fill(uint32_t address, size_t size, uint8_t byte) { write(address, std::vector<uint8_t>(size, byte)); }

uint32_t Rig::place_string(uint32_t address, const std::string& text) {
    // The extra byte is the terminating NUL that c_str provides.
    write(address, text.c_str(), text.size() + 1);
    return address;
}

uint32_t Rig::place_words(uint32_t address, const std::vector<uint32_t>& words) {
    for (size_t i = 0; i < words.size(); ++i) write_word(address + 4 * static_cast<uint32_t>(i), words[i]);
    return address;
}

// Register ids follow one another from UC_MIPS_REG_0, so n must be from 0 to 31.
uint32_t Rig::gpr(unsigned n) {
    uint32_t v = 0;
    uc_reg_read(uc_, UC_MIPS_REG_0 + static_cast<int>(n), &v);
    return v;
}

void Rig::set_gpr(unsigned n, uint32_t value) { check(uc_reg_write(uc_, UC_MIPS_REG_0 + static_cast<int>(n), &value), "writing a register"); }

Registers Rig::registers() {
    Registers r;
    for (unsigned n = 0; n < 32; ++n) r.gpr[n] = gpr(n);
    uc_reg_read(uc_, UC_MIPS_REG_PC, &r.pc);
    uc_reg_read(uc_, UC_MIPS_REG_HI, &r.hi);
    uc_reg_read(uc_, UC_MIPS_REG_LO, &r.lo);
    uc_reg_read(uc_, UC_MIPS_REG_CP0_STATUS, &r.status);
    return r;
}

// --- UART model -------------------------------------------------------------------------

uint64_t Rig::on_uart_read(uc_engine*, uint64_t offset, unsigned size, void* self) {
    Rig& rig = *static_cast<Rig*>(self);
    // Each word load of the line status uses up one busy answer. With busy_reads_ at 2, two polls
    // return 0 and the third reports the transmitter ready, which makes a polling loop really
    // poll.
    if (offset == kUartLsr && size == 4) {
        if (rig.busy_reads_ > 0) {
            --rig.busy_reads_;
            return 0;
        }
        return kLsrThre | kLsrTemt;
    }
    // A wrong offset or width is recorded and reads as 0, and the run goes on. Outside a run there
    // is no block to name, so 0 stands in.
    rig.violations_.push_back({UartViolation::kBadAccess, rig.run_ ? rig.run_->last_block : 0,
                               static_cast<uint32_t>(offset), size, false, 0});
    return 0;
}

void Rig::on_uart_write(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* self) {
    Rig& rig = *static_cast<Rig*>(self);
    uint32_t block = rig.run_ ? rig.run_->last_block : 0;
    if (offset == kUartThr && size == 4) {
        // A store made too early is recorded as a violation, yet its byte still reaches the
        // console, so the text remains complete for comparison.
        if (rig.busy_reads_ > 0)
            rig.violations_.push_back({UartViolation::kThrWhileBusy, block, 0, 4, true, static_cast<uint32_t>(value)});
        rig.console_.push_back(static_cast<char>(value & 0xff));
        rig.console_order_.push_back(rig.run_ ? rig.run_->order++ : 0);
        // Each accepted store makes the next thre_hold_ status reads report busy; with 0 the
        // transmitter is ready at once.
        rig.busy_reads_ = rig.thre_hold_;
        return;
    }
    rig.violations_.push_back({UartViolation::kBadAccess, block, static_cast<uint32_t>(offset), size, true,
                               static_cast<uint32_t>(value)});
}

// --- Hooks ------------------------------------------------------------------------------

void Rig::finish(End end, uint32_t pc) {
    // The first reason wins. Another hook may still fire before the engine has stopped, and it
    // must not replace the recorded end or pc.
    if (!run_->ended) {
        run_->ended = true;
        run_->end = end;
        run_->pc = pc;
    }
    uc_emu_stop(uc_);
}

bool Rig::is_halt_block(uint32_t address, uint32_t size) {
    // The answer is cached by address because finding it means reading and decoding the block. The
    // cache holds only while the code stays the same, so it is emptied at kernel entry and at the
    // start of each run.
    auto known = halt_blocks_.find(address);
    if (known != halt_blocks_.end()) return known->second;
    bool halt = false;
    // Two words are the least that can hold a branch and its delay slot.
    if (size >= 8 && size % 4 == 0) {
        // A branch to the block's own start, with nothing but no-ops around it (its delay
        // slot included): the loop can never leave, whatever the registers hold.
        std::vector<uint8_t> bytes = read(address, size);
        size_t n = size / 4;
        // The branch is the second to last word. A 12-byte block at 0x80001000 has it at
        // 0x80001004 and its delay slot at 0x80001008.
        uint32_t branch_pc = address + size - 8;
        halt = branches_always_to(be_word(&bytes[4 * (n - 2)]), branch_pc, address);
        for (size_t i = 0; halt && i < n; ++i)
            if (i != n - 2 && !is_filler(be_word(&bytes[4 * i]))) halt = false;
    }
    halt_blocks_[address] = halt;
    return halt;
}

// Runs before a block executes. The order of tests matters: kernel entry is noted first so that
// its registers are captured, then the stop address and the halt loop end the run uncounted, and
// only a block that passes the budget test is added to the count and shown to the observer.
void Rig::on_block(uc_engine*, uint64_t address64, uint32_t size, void* self) {
    Rig& rig = *static_cast<Rig*>(self);
    Run& run = *rig.run_;
    // A late callback after the end must not change the counts or last_block.
    if (run.ended) return;
    uint32_t address = static_cast<uint32_t>(address64);
    if (run.boot) {
        // KERNEL_ADDRESS means the kernel only after the loader has moved to its link address.
        // Before that, an image first placed at KERNEL_ADDRESS would be mistaken for it.
        if (!run.at_link && address >= run.link_begin && address < run.link_end) run.at_link = true;
        if (run.at_link && !run.in_kernel && address == KERNEL_ADDRESS) {
            run.in_kernel = true;
            run.kernel_start = run.instructions;
            run.kernel_entry = rig.registers();
            // The block address is the pc to report, whatever the register holds inside a hook.
            run.kernel_entry->pc = address;
            rig.halt_blocks_.clear();  // the kernel now lies over the loader's first copy
            // A kernel budget of 0 ends the boot at the entry, before the kernel's first
            // instruction.
            if (run.kernel_budget == 0) return rig.finish(End::kKernelEntered, address);
        }
    }
    // A block at the stop address (a call's return address) is none of the run's: not counted.
    if (run.stop_at && address == *run.stop_at) return rig.finish(End::kStopReached, address);
    // A halt loop is looked for only when a block follows itself, so its first pass is counted and
    // its second ends the run. Ordinary blocks cost no decoding.
    if (address == run.last_block && rig.is_halt_block(address, size)) return rig.finish(End::kHalted, address);
    run.last_block = address;
    // Stopped before a block that would overrun the budget: the count is what really ran.
    uint64_t after = run.instructions + size / 4;
    // Both limits apply once the kernel runs. With 96 instructions counted and a budget of 100, a
    // 20-byte block would make 101, so the run ends at 96. With kernel_start at 1000 and a kernel
    // budget of 50, a block reaching 1051 ends it too.
    if (after > run.budget || (run.in_kernel && after - run.kernel_start > run.kernel_budget))
        return rig.finish(End::kBudgetExhausted, address);
    run.instructions = after;
    if (run.observe) run.observe(address, size / 4);
}

// Called before the instruction at the address executes, so the registers read here are that
// instruction's inputs.
void Rig::on_watch(uc_engine*, uint64_t address64, uint32_t, void* self) {
    Rig& rig = *static_cast<Rig*>(self);
    Run& run = *rig.run_;
    uint32_t address = static_cast<uint32_t>(address64);
    auto found = rig.watches_.find(address);
    if (found == rig.watches_.end()) return;
    // Order within the list matters. scan_code adds the config replacement for an address before
    // the watch of the instruction there, so an mtc0 right after the mfc0 is recorded with the
    // replaced value.
    for (const Watch& w : found->second) {
        // The first copy is dead once the loader runs at its link address (the kernel is
        // decoded over it); the loader's own code is dead once the kernel runs.
        if (w.run_copy ? run.at_link : run.in_kernel) continue;
        switch (w.kind) {
        case Kind::kConfigRead:
            // The mfc0 has just put the emulated Config in this register; the shadow overwrites it
            // before the next instruction can use it. These watches exist only when config is set,
            // so the dereference holds.
            rig.set_gpr(w.rt_or_base, *run.config);
            break;
        case Kind::kCache:
            // The effective address is base plus signed offset, modulo 2^32: base 0x80001000 with
            // offset -32 gives 0x80000fe0.
            rig.cache_ops_.push_back({run.order++, address, w.field, rig.gpr(w.rt_or_base) + static_cast<uint32_t>(w.offset)});
            break;
        case Kind::kSync:
            rig.syncs_.push_back({run.order++, address});
            break;
        case Kind::kMtc0: {
            uint32_t value = rig.gpr(w.rt_or_base);
            rig.mtc0s_.push_back({run.order++, address, w.field, w.select, value});
            // A write to Config, select 0, moves the shadow along, so a later mfc0 reads back what
            // the loader stored.
            if (run.config && w.field == kConfigReg && w.select == 0) run.config = value;
            break;
        }
        }
    }
}

void Rig::on_stop(uc_engine*, uint64_t address, uint32_t, void* self) {
    Rig& rig = *static_cast<Rig*>(self);
    // Covers a stop address inside a block, where on_block sees no block start.
    rig.finish(End::kStopReached, static_cast<uint32_t>(address));
}

void Rig::on_interrupt(uc_engine* uc, uint32_t intno, void* self) {
    Rig& rig = *static_cast<Rig*>(self);
    uint32_t pc = 0;
    uc_reg_read(uc, UC_MIPS_REG_PC, &pc);
    // An exception arriving after the run has ended is not recorded, so the outcome keeps
    // describing the first end.
    if (!rig.run_->ended) rig.run_->exception = static_cast<int>(intno);
    rig.finish(End::kFault, pc);
}

void Rig::on_mem_write(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t value, void* self) {
    Rig& rig = *static_cast<Rig*>(self);
    // The value comes as a signed 64-bit number, so the bits above the store's width are cut off:
    // size 1 keeps 0xff, size 2 keeps 0xffff. Four bytes are handled apart because shifting a
    // 32-bit value by 32 is undefined.
    uint32_t mask = size >= 4 ? 0xffffffffu : (1u << (8 * size)) - 1;
    rig.writes_.push_back({rig.run_->order++, rig.run_->last_block, static_cast<uint32_t>(address),
                           static_cast<uint32_t>(size), static_cast<uint32_t>(value) & mask});
}

// An access to nothing the board has: the address is kept for the report, and returning false
// lets Unicorn end the run with its error.
bool Rig::on_unmapped(uc_engine*, uc_mem_type, uint64_t address, int, int64_t, void* self) {
    Rig& rig = *static_cast<Rig*>(self);
    // Keeps the first address that missed, and none from after the end.
    if (!rig.run_->ended && !rig.run_->unmapped_address) rig.run_->unmapped_address = static_cast<uint32_t>(address);
    return false;
}

// --- Runs -------------------------------------------------------------------------------

void Rig::scan_code(const std::vector<uint8_t>& image, uint32_t base, uint32_t code_size, bool run_copy) {
    // Lists the instructions to watch for one copy of the code, as if it lay at base. The caller
    // must ensure that code_size does not exceed the image, and run_ must be set because its
    // config decides whether mfc0 is watched. Words past code_size are not decoded.
    for (uint32_t i = 0; i + 4 <= code_size; i += 4) {
        uint32_t w = be_word(&image[i]);
        uint32_t pc = base + i;
        // CACHE keeps its base register in rs and its operation in the rt field, hence the swapped
        // order compared with mtc0 below.
        if (is_cache(w))
            watches_[pc].push_back({Kind::kCache, run_copy, rs(w), rt(w), 0, simm(w)});
        else if (is_sync(w))
            watches_[pc].push_back({Kind::kSync, run_copy, 0, 0, 0, 0});
        else if (is_mtc0(w))
            watches_[pc].push_back({Kind::kMtc0, run_copy, rt(w), rd(w), w & 7, 0});
        else if (is_mfc0(w) && rd(w) == kConfigReg && (w & 7) == 0 && run_->config && rt(w) != 0)
            // Replaced before the next instruction runs: the mfc0 must not sit in a delay slot.
            watches_[pc + 4].push_back({Kind::kConfigRead, run_copy, rt(w), 0, 0, 0});
    }
}

// Shared by boot and call, which must have set run_, watches_ and their own hooks first. It adds
// the common hooks, runs until a hook or a fault ends emulation, copies the results out of Run,
// and then takes down the hooks and the state.
Outcome Rig::execute(uint32_t begin) {
    Run& run = *run_;
    uc_hook hook;
    // A begin of 1 above an end of 0 is Unicorn's way of asking for a hook on every address.
    check(uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(on_block), this, 1, 0), "adding a hook");
    run.hooks.push_back(hook);
    check(uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(on_interrupt), this, 1, 0), "adding a hook");
    run.hooks.push_back(hook);
    // Called only for accesses that miss every mapping: no cost to the others.
    check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(on_unmapped), this, 1, 0),
          "adding a hook");
    run.hooks.push_back(hook);
    // One hook for each watched address keeps the instruction callback away from the rest of the
    // code, where it would slow down every instruction.
    for (const auto& entry : watches_) {
        check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_watch), this, entry.first, entry.first),
              "adding a hook");
        run.hooks.push_back(hook);
    }

    // The two zeros mean no time limit and no instruction limit in Unicorn; on_block enforces the
    // budgets instead.
    uc_err err = uc_emu_start(uc_, begin, kNoUntil, 0, 0);

    Outcome o;
    o.registers = registers();
    o.instructions = run.instructions;
    o.last_block = run.last_block;
    o.kernel_entry = run.kernel_entry;
    o.exception = run.exception;
    if (err != UC_ERR_OK) o.unmapped_address = run.unmapped_address;
    // If emulation stopped and no hook recorded a reason, it counts as a fault at the current pc.
    o.end = run.ended ? run.end : End::kFault;
    o.pc = run.ended ? run.pc : o.registers.pc;
    // An error from Unicorn overrides an end that a hook recorded. The pc is then taken from the
    // registers, except after an exception, where on_interrupt has already noted it.
    if (err != UC_ERR_OK) {
        o.end = End::kFault;
        o.error = err;
        if (o.exception < 0) o.pc = o.registers.pc;
    }
    // Hooks stay in the engine until deleted, and they use run_, which points to a local of the
    // caller. Leaving one behind would make the next run call it twice or with stale settings.
    for (uc_hook h : run.hooks) uc_hook_del(uc_, h);
    watches_.clear();
    run_ = nullptr;
    return o;
}

// Empties what belongs to one run. The console text, its order and the UART violations are not
// touched here. The halt cache goes because memory may have been rewritten since the last run, and
// busy_reads_ so that the UART starts ready.
void Rig::start_records() {
    cache_ops_.clear();
    syncs_.clear();
    mtc0s_.clear();
    writes_.clear();
    halt_blocks_.clear();
    busy_reads_ = 0;
}

Outcome Rig::boot(const std::vector<uint8_t>& image, const BootOptions& options) {
    uint32_t entry = options.entry;
    bool cached = entry >= kCachedBase && entry < kUncachedBase;
    // Each window spans 0x20000000 bytes. Whether the image fits in RAM is checked by write below.
    bool uncached = entry >= kUncachedBase && entry < kUncachedBase + 0x20000000u;
    if (entry % 4 != 0 || !(cached || uncached))
        throw Error("entry must be a word address in the cached or uncached window: " + hex(entry));
    // scan_code indexes the image up to code_size and relies on this check.
    if (options.code_size > image.size()) throw Error("code size beyond the image");
    // Register 0 is hardwired to zero, so a value for it could not take effect.
    for (const auto& r : options.registers)
        if (r.first == 0 || r.first > 31) throw Error("no general register " + std::to_string(r.first));
    write(entry, image);

    start_records();

    for (const auto& r : options.registers) set_gpr(r.first, r.second);
    // Set after options.registers, so the arguments win if both name a0 to a3.
    for (unsigned i = 0; i < 4; ++i) set_gpr(reg::a0 + i, options.args[i]);
    check(uc_reg_write(uc_, UC_MIPS_REG_CP0_STATUS, &options.status), "writing Status");

    Run run;
    run.boot = true;
    run.budget = options.budget;
    run.kernel_budget = options.kernel_budget;
    run.link_begin = LINK_ADDRESS;
    run.link_end = LINK_ADDRESS + static_cast<uint32_t>(image.size());
    // An image entered at its link address has no first copy to leave behind, so it counts as
    // arrived from the start.
    run.at_link = entry == LINK_ADDRESS;
    run.config = options.config;
    run.observe = options.observe;
    run.stop_at = options.stop_at;
    // Must come before scan_code, which reads the config through run_.
    run_ = &run;
    try {
        watches_.clear();
        // Code entered elsewhere runs at two places, so each watched instruction is listed at both
        // addresses. The flag marks the first copy, whose watches go quiet once the loader reaches
        // the link address; the link copy's watches go quiet when the kernel starts.
        scan_code(image, entry, options.code_size, entry != LINK_ADDRESS);
        if (entry != LINK_ADDRESS) scan_code(image, LINK_ADDRESS, options.code_size, false);
        uc_hook hook;
        if (options.stop_at) {
            check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_stop), this, *options.stop_at,
                              *options.stop_at),
                  "adding a hook");
            run.hooks.push_back(hook);
        }
        for (const auto& range : options.watch_writes) {
            if (range.second <= range.first) throw Error("empty write watch range");
            // Unicorn takes an inclusive end while the option's range is half open: 0x1000 to
            // 0x1010 is hooked as 0x1000 to 0x100f.
            check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(on_mem_write), this, range.first,
                              range.second - 1),
                  "adding a hook");
            run.hooks.push_back(hook);
        }
        return execute(entry);
    } catch (...) {
        // The engine outlives this failed run, so hooks left in it would later fire with a null
        // run_.
        for (uc_hook h : run.hooks) uc_hook_del(uc_, h);
        watches_.clear();
        run_ = nullptr;
        throw;
    }
}

// Runs one function under the usual MIPS convention: arguments in a0 to a3, the stack in sp, the
// return address in ra and the result in v0. Because boot stays false, kernel entry is not looked
// for and the kernel budget plays no part.
CallResult Rig::call(uint32_t function, const std::array<uint32_t, 4>& args, const CallOptions& options) {
    // An sp of 0 selects the default, 16 bytes below the top of RAM, which leaves room for the
    // four argument words that a callee may store above its sp.
    uint32_t sp = options.sp ? options.sp : kCachedBase + ram_bytes_ - 16;
    for (unsigned i = 0; i < 4; ++i) set_gpr(reg::a0 + i, args[i]);
    set_gpr(reg::sp, sp);
    set_gpr(reg::ra, options.return_address);
    start_records();

    Run run;
    run.budget = options.budget;
    run.observe = options.observe;
    // Returning to this address ends the call. on_block normally sees it first, before the block
    // there is counted, and the code hook below covers the address falling inside a block.
    run.stop_at = options.return_address;
    run_ = &run;
    try {
        // With no watches, a call records no cache operations, syncs or mtc0s; their lists are
        // empty afterwards.
        watches_.clear();
        uc_hook hook;
        check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_stop), this, options.return_address,
                          options.return_address),
              "adding a hook");
        run.hooks.push_back(hook);
        CallResult result;
        result.outcome = execute(function);
        // Filled in whatever the end was, so v0 is the function's result only if outcome.end is
        // kStopReached.
        result.v0 = result.outcome.registers.gpr[reg::v0];
        return result;
    } catch (...) {
        for (uc_hook h : run.hooks) uc_hook_del(uc_, h);
        run_ = nullptr;
        throw;
    }
}

std::optional<KernelReport> read_kernel_report(Rig& rig) {
    // The magic word tells a written report from whatever else the memory holds; without it the
    // remaining words are not read.
    if (rig.read_word(kKernelReportAddress) != kKernelReportMagic) return std::nullopt;
    KernelReport r;
    // The arguments follow the magic word at offsets 4, 8, 12 and 16, and the single fields
    // continue from 20 in steps of 4.
    for (uint32_t i = 0; i < 4; ++i) r.args[i] = rig.read_word(kKernelReportAddress + 4 + 4 * i);
    r.sp = rig.read_word(kKernelReportAddress + 20);
    r.status = rig.read_word(kKernelReportAddress + 24);
    r.config = rig.read_word(kKernelReportAddress + 28);
    r.cause = rig.read_word(kKernelReportAddress + 32);
    return r;
}

}  // namespace rig
