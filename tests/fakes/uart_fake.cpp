// Host fake of console/uart_hw.h (see uart_fake.h).
#include "uart_fake.h"

#include "uart_hw.h"

// Status reads and character stores go into one global log, and each store starts a busy countdown
// that later reads use up.
UartFake uart_fake;

void uart_fake_reset(uint32_t thre_hold) {
    uart_fake = UartFake{};
    uart_fake.thre_hold = thre_hold;
}

std::string UartFake::line() const {
    std::string bytes;
    for (const UartAccess& access : log) {
        if (access.kind == UartAccess::kThrStore) {
            bytes.push_back(static_cast<char>(access.value & 0xff));
        }
    }
    return bytes;
}

std::vector<uint32_t> UartFake::thr_words() const {
    std::vector<uint32_t> words;
    for (const UartAccess& access : log) {
        if (access.kind == UartAccess::kThrStore) {
            words.push_back(access.value);
        }
    }
    return words;
}

uint32_t uart_read_lsr() {
    // Read 100000 after a store still returns; the next one throws and is not logged.
    if (++uart_fake.reads_since_store > kStuckReads) {
        throw UartStuck{};
    }
    uint32_t value = uart_fake.lsr_ready;
    if (uart_fake.busy_reads_left > 0) {
        uart_fake.busy_reads_left--;
        value = uart_fake.lsr_busy;
    }
    uart_fake.log.push_back({UartAccess::kLsrRead, value});
    return value;
}

void uart_write_thr(uint32_t word) {
    // An early store is counted yet still logged.
    if (uart_fake.busy_reads_left > 0) {
        uart_fake.stores_while_busy++;
    }
    uart_fake.log.push_back({UartAccess::kThrStore, word});
    // Restarts the countdown, not adds to it: with a hold of 2, two reads give lsr_busy and the
    // third lsr_ready.
    uart_fake.busy_reads_left = uart_fake.thre_hold;
    uart_fake.reads_since_store = 0;
}
