// Host fake of console/uart_hw.h: the UART's two registers as one log of accesses, and THRE
// that can be held clear for a few status reads after each character.
#ifndef ZARVOTH_TESTS_UART_FAKE_H
#define ZARVOTH_TESTS_UART_FAKE_H

#include <cstdint>
#include <string>
#include <vector>

struct UartAccess {
    enum Kind { kLsrRead, kThrStore };
    Kind kind;
    uint32_t value;  // the LSR value returned, or the word stored to THR
    bool operator==(const UartAccess& other) const {
        return kind == other.kind && value == other.value;
    }
};

struct UartFake {
    // Set by the test before it runs the console.
    uint32_t thre_hold = 0;     // LSR reads with THRE clear after each THR store
    uint32_t lsr_ready = 0x60;  // LSR while THR is free: THRE and TEMT, as an idle 16550
    uint32_t lsr_busy = 0x00;   // LSR while THRE is held clear

    // Recorded by the fake.
    std::vector<UartAccess> log;      // every access, in order
    uint32_t busy_reads_left = 0;     // THRE stays clear for this many more LSR reads
    uint32_t stores_while_busy = 0;   // THR stores made while THRE was clear
    uint32_t reads_since_store = 0;

    std::string line() const;         // the low byte of each THR store: what the line carries
    std::vector<uint32_t> thr_words() const;
};
extern UartFake uart_fake;

// Thrown by an LSR read after kStuckReads reads in a row without a THR store: a wait that
// can never end, in a test, fails instead of hanging.
struct UartStuck {};
constexpr uint32_t kStuckReads = 100000;

// Empties the log and sets THRE held clear for `thre_hold` LSR reads after each character.
void uart_fake_reset(uint32_t thre_hold = 0);

#endif
