// UART output: characters to the 16550's transmit holding register, pieces as bytes on the line.
#include "console.h"
#include "uart_hw.h"

// Waits until THR is free, hands it the word (the UART sends bits 7..0) and waits until the
// UART has taken it. Only THRE is looked at; the waits have no bound, as there is nothing
// the loader could do about a UART that never becomes ready.
void uart_put_char(uint32_t ch) {
    while ((uart_read_lsr() & kLsrThre) == 0) {
    }
    uart_write_thr(ch);
    while ((uart_read_lsr() & kLsrThre) == 0) {
    }
}

// Sends `count` bytes from `piece`, a carriage return after each line feed. The context word
// is not used. A piece that is one NUL byte (the format engine's end-of-output marker) and a
// count of 0 or below send nothing; any other NUL is data and is sent.
void console_write(uint32_t /*context*/, const char* piece, int32_t count) {
    if (count == 1 && piece[0] == '\0') {
        return;
    }
    if (count <= 0) {
        return;
    }
    for (int32_t i = 0; i < count; i++) {
        const char byte = piece[i];
        // Widened as a signed byte: 0x80..0xff become 0xffffff80..0xffffffff, and THR keeps
        // only the low byte, so the line carries the byte unchanged.
        uart_put_char(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(byte))));
        if (byte == '\n') {
            uart_put_char(0x0d);
        }
    }
}
