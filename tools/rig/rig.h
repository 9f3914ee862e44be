// The emulator rig: a board for the loader image in Unicorn's MIPS 24Kc. RAM at physical 0
// (reached through both the cached and the uncached window), a 16550 UART model at
// 0xb8020000, records of the cache, sync and mtc0 instructions that the loader executes,
// detection of the halt and of the kernel entry, calls into the image's functions, and an
// observer of every executed block for measurements.
//
// Every run is one uc_emu_start, ended by uc_emu_stop from a hook: Unicorn 2.0.1 cannot
// resume a MIPS run reliably once it has stopped mid-stream.
#ifndef ZARVOTH_RIG_RIG_H
#define ZARVOTH_RIG_RIG_H

#include <unicorn/unicorn.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "memory_map.h"

namespace rig {

constexpr uint32_t kCachedBase = 0x80000000;    // KSEG0: physical 0
constexpr uint32_t kUncachedBase = 0xa0000000;  // KSEG1: the same bytes, uncached
constexpr uint32_t kUartBase = UART_BASE;
constexpr uint32_t kUartThr = UART_THR;
constexpr uint32_t kUartLsr = UART_LSR;
constexpr uint32_t kLsrThre = UART_LSR_THRE;    // THR can take another character
constexpr uint32_t kLsrTemt = UART_LSR_TEMT;    // transmitter idle
constexpr uint32_t kResetStatus = 0x00400004;   // the 24Kc's Status after reset: BEV, ERL
constexpr uint32_t kDefaultRamBytes = 64u << 20;
constexpr uint32_t kMaxRamBytes = 384u << 20;   // RAM must end below the UART's physical block

// Any failure of the rig itself (bad option, unreadable file, Unicorn refusing a map).
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The image's bytes from a file: the one loadable segment of a MIPS ELF32 big-endian
// container, or a flat image taken whole. Throws Error, naming the path: the file cannot be
// read (missing, a directory, unreadable) or is an ELF file of another kind.
std::vector<uint8_t> load_image_file(const std::string& path);

// Symbols of the linked program (loader-linked.elf), by name.
struct Symbols {
    std::map<std::string, uint32_t> values;
    std::optional<uint32_t> find(const std::string& name) const;
    uint32_t at(const std::string& name) const;  // throws Error if absent
};
// The symbols of a MIPS ELF32 big-endian file. Throws Error, naming the path: the file cannot
// be read, is no such ELF file or has no symbol table.
Symbols load_symbols(const std::string& path);

namespace reg {  // general register numbers, for Registers::gpr and BootOptions::registers
enum : unsigned { zero = 0, at = 1, v0 = 2, v1 = 3, a0 = 4, a1, a2, a3, t0 = 8, t7 = 15,
                  s0 = 16, s1, s2, s3, s4, s5, s6, s7, t8 = 24, t9 = 25, k0 = 26, k1 = 27, gp = 28, sp = 29,
                  fp = 30, ra = 31 };
}

struct Registers {
    std::array<uint32_t, 32> gpr{};
    uint32_t pc = 0, hi = 0, lo = 0, status = 0;
};

enum class End {
    kHalted,           // a block that branches to itself; pc is the loop
    kKernelEntered,    // first fetch of the kernel address after the loader ran at its link address
    kStopReached,      // the stop address was about to execute
    kBudgetExhausted,  // the instruction budget (or the kernel's) ran out
    kFault,            // Unicorn ended the run itself: unmapped access, exception, bad instruction
};

struct CacheOp {
    uint64_t order;     // position among all recorded events of the run
    uint32_t pc;
    uint32_t op;        // the instruction's op field: 0x15 Hit_Writeback_Inv D, 0x10 Hit_Inv I, ...
    uint32_t address;   // effective address
};
struct Sync {
    uint64_t order;
    uint32_t pc;
};
struct Mtc0 {
    uint64_t order;
    uint32_t pc;
    uint32_t reg, select;
    uint32_t value;     // the value written, as the instruction sees it (before any write mask)
};
struct MemWrite {       // a store into a watched range
    uint64_t order;
    uint32_t block;     // start of the translated block: Unicorn reports no finer pc here
    uint32_t address;
    uint32_t size;
    uint32_t value;
};

struct UartViolation {
    enum Kind { kThrWhileBusy, kBadAccess } kind;
    uint32_t block;     // start of the translated block that made the access
    uint32_t offset;    // from kUartBase
    uint32_t size;      // bytes
    bool write;
    uint32_t value;     // stored value; 0 for a load
    std::string describe() const;
};

// Called once for each block that a run executes and counts, before its first instruction
// runs, with the block's start and its instruction count: the counts add up to
// Outcome::instructions. For measurements (where a run spends its instructions); it may read
// registers and memory through the rig, and must not start a run.
using BlockObserver = std::function<void(uint32_t address, uint32_t instructions)>;

struct BootOptions {
    uint32_t entry = LOAD_ADDRESS;         // where the image is placed and entered
    std::array<uint32_t, 4> args{};        // a0..a3
    std::map<unsigned, uint32_t> registers;  // any other general register; a0..a3 come from args
    uint32_t status = kResetStatus;
    // What the loader's `mfc0 rt, Config` reads. Unicorn's 24Kc lets software change only
    // Config's K0 field (mtc0 keeps 0x80008480 whatever else is written), so an arbitrary
    // starting value cannot be put into the register itself. Instead the rig overwrites rt
    // right after each such mfc0 in the loader's code, with a shadow that starts at this
    // value and follows the loader's own mtc0 writes to Config. Unset: the model's register.
    std::optional<uint32_t> config;
    // Bytes of loader code from the image's first byte (_code_end - link address). The cache,
    // sync, mtc0 and mfc0 Config instructions in that range, at the run address and at the
    // link address, are hooked one address each. 0: nothing is recorded.
    uint32_t code_size = 0;
    uint64_t budget = 2'000'000'000;       // instructions, counted per executed block
    // End the run when this address is about to execute. A block that starts there is not
    // counted; a block that holds it further on is counted whole.
    std::optional<uint32_t> stop_at;
    uint64_t kernel_budget = 0;            // instructions the kernel may run; 0 stops at its entry
    std::vector<std::pair<uint32_t, uint32_t>> watch_writes;  // [begin, end) ranges, keep them small
    BlockObserver observe;                 // see BlockObserver
};

struct Outcome {
    End end = End::kFault;
    uint32_t pc = 0;            // halt loop, stop address, kernel entry; at a fault the pc register
    uint32_t last_block = 0;    // start of the last block that began executing
    uc_err error = UC_ERR_OK;   // at kFault
    int exception = -1;         // at kFault by an exception: Unicorn's interrupt number
    // At kFault by an access to nothing the board has (error UC_ERR_READ_UNMAPPED,
    // _WRITE_UNMAPPED or _FETCH_UNMAPPED): the address accessed.
    std::optional<uint32_t> unmapped_address;
    uint64_t instructions = 0;
    std::optional<Registers> kernel_entry;  // the registers at the kernel's first instruction
    Registers registers;        // at the end of the run
    std::string describe() const;
};

struct CallOptions {
    uint32_t sp = 0;                        // 0: 16 bytes below the end of RAM
    uint32_t return_address = 0x80000100;   // ra; the run stops when it is reached (RAM, unused),
                                            // and the count ends with the function's last block
    uint64_t budget = 100'000'000;
    BlockObserver observe;                  // see BlockObserver
};
struct CallResult {
    Outcome outcome;
    uint32_t v0 = 0;
    bool returned() const { return outcome.end == End::kStopReached; }
};

class Rig {
public:
    explicit Rig(uint32_t ram_bytes = kDefaultRamBytes);  // throws Error
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    uint32_t ram_bytes() const { return ram_bytes_; }

    // The UART model. After each THR store the next `reads` LSR loads see THRE (and TEMT)
    // clear; a THR store while THRE is clear is flagged, as is every access other than a
    // 32-bit LSR load or a 32-bit THR store. Stores are recorded in console() either way.
    void set_thre_hold(uint32_t reads) { thre_hold_ = reads; }
    const std::string& console() const { return console_; }
    // For each byte of console(), its place among the run's records (the `order` of the
    // cache, sync, mtc0 and write records), so that output and records can be compared.
    const std::vector<uint64_t>& console_order() const { return console_order_; }
    const std::vector<UartViolation>& uart_violations() const { return violations_; }

    // Memory, at any cached or uncached address of RAM. Throw Error outside RAM.
    void write(uint32_t address, const void* data, size_t size);
    void write(uint32_t address, const std::vector<uint8_t>& bytes) { write(address, bytes.data(), bytes.size()); }
    std::vector<uint8_t> read(uint32_t address, size_t size);
    uint32_t read_word(uint32_t address);                 // big-endian
    void write_word(uint32_t address, uint32_t value);
    void fill(uint32_t address, size_t size, uint8_t byte);
    // A NUL-terminated string or a run of big-endian words at `address`; return `address`.
    uint32_t place_string(uint32_t address, const std::string& text);
    uint32_t place_words(uint32_t address, const std::vector<uint32_t>& words);

    Registers registers();
    uint32_t gpr(unsigned n);  // one general register: cheap enough for a BlockObserver

    // What the last run recorded (each run starts them afresh; console and UART flags stay).
    const std::vector<CacheOp>& cache_ops() const { return cache_ops_; }
    const std::vector<Sync>& syncs() const { return syncs_; }
    const std::vector<Mtc0>& mtc0s() const { return mtc0s_; }
    const std::vector<MemWrite>& writes() const { return writes_; }

    // Places `image` at options.entry, sets the registers and runs until one of the ends.
    Outcome boot(const std::vector<uint8_t>& image, const BootOptions& options);

    // Calls the function at `function` (already in RAM) with a0..a3 = args, sp, ra as given;
    // returns when it returns to ra, or with whatever else ended the run.
    CallResult call(uint32_t function, const std::array<uint32_t, 4>& args, const CallOptions& options = {});

    void clear_console() { console_.clear(); console_order_.clear(); violations_.clear(); }

private:
    enum class Kind { kCache, kSync, kMtc0, kConfigRead };
    struct Watch {
        Kind kind;
        bool run_copy;     // in the image's first copy: live only until the loader reaches its link address
        uint32_t rt_or_base, field, select;
        int32_t offset;
    };
    struct Run;            // one run's settings and progress

    static uint64_t on_uart_read(uc_engine*, uint64_t offset, unsigned size, void* self);
    static void on_uart_write(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* self);
    static void on_block(uc_engine*, uint64_t address, uint32_t size, void* self);
    static void on_watch(uc_engine*, uint64_t address, uint32_t size, void* self);
    static void on_stop(uc_engine*, uint64_t address, uint32_t size, void* self);
    static void on_interrupt(uc_engine*, uint32_t intno, void* self);
    static void on_mem_write(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t value, void* self);
    static bool on_unmapped(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t value, void* self);

    void check_ram(uint32_t address, size_t size) const;
    void start_records();  // each run records afresh
    void scan_code(const std::vector<uint8_t>& image, uint32_t base, uint32_t code_size, bool run_copy);
    void finish(End end, uint32_t pc);
    bool is_halt_block(uint32_t address, uint32_t size);
    void set_gpr(unsigned n, uint32_t value);
    Outcome execute(uint32_t begin);

    uc_engine* uc_ = nullptr;
    uint32_t ram_bytes_;

    uint32_t thre_hold_ = 0;
    uint32_t busy_reads_ = 0;   // LSR loads left that still see THRE clear
    std::string console_;
    std::vector<uint64_t> console_order_;
    std::vector<UartViolation> violations_;

    std::vector<CacheOp> cache_ops_;
    std::vector<Sync> syncs_;
    std::vector<Mtc0> mtc0s_;
    std::vector<MemWrite> writes_;

    Run* run_ = nullptr;
    std::map<uint32_t, std::vector<Watch>> watches_;
    std::map<uint32_t, bool> halt_blocks_;  // block start -> whether it is a halt loop
};

// --- Kernel report -----------------------------------------------------------------------
// The test kernel records what it received at its first instructions: a magic word (stored
// last, so a report is whole), then a0..a3, sp, Status, Config and Cause. Keep these two in
// step with tests/kernel/test_kernel.S (KERNEL_REPORT_OFFSET, KERNEL_REPORT_MAGIC).
constexpr uint32_t kKernelReportAddress = KERNEL_ADDRESS + 0x100;
constexpr uint32_t kKernelReportMagic = 0x5a4b5250;

struct KernelReport {
    std::array<uint32_t, 4> args;
    uint32_t sp, status, config, cause;
};
// The report if the kernel stored one (its magic word is in place), else nothing.
std::optional<KernelReport> read_kernel_report(Rig& rig);

}  // namespace rig

#endif
