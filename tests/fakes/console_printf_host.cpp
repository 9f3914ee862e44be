// Host stand-in for console/console_printf_board.cpp. On the board the calling convention
// leaves console_printf's words one after another in memory; on the host they must be copied
// out of the va_list, so this counts the directives of `format` that take a word (the same
// grammar as lp_Print's: '%', 'l', '-', '0', width digits, '.', precision digits, then the
// conversion character) and lays exactly that many ArgWords out before calling lp_Print.
#include <cstdarg>
#include <vector>

#include "console.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

size_t words_taken(const char* format) {
    size_t words = 0;
    for (const char* p = format; *p != '\0';) {
        if (*p++ != '%') continue;
        if (*p == 'l') p++;
        if (*p == '-') p++;
        if (*p == '0') p++;
        while (is_digit(*p)) p++;
        if (*p == '.') {
            p++;
            while (is_digit(*p)) p++;
        }
        if (*p == '\0') break;
        for (const char* c = "boOdDuUxXcs"; *c != '\0'; c++) {
            if (*p == *c) words++;
        }
        p++;
    }
    return words;
}

}  // namespace

void console_printf(const char* format, ...) {
    std::vector<ArgWord> words(words_taken(format) + 1);  // never empty: lp_Print gets an address
    va_list args;
    va_start(args, format);
    for (size_t i = 0; i + 1 < words.size(); i++) words[i] = va_arg(args, ArgWord);
    va_end(args);
    lp_Print(format, words.data());
}
