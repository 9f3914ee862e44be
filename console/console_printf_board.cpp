// console_printf on the board: the boot sequence's one way into the console.
#include <cstdarg>

#include "console.h"

// Under the o32 calling convention the words after `format` lie one after another: va_start
// stores a1..a3 into the caller's argument area, right below the words that the caller
// passed on the stack. So the run of words is already laid out, and va_list is its address.
static_assert(sizeof(va_list) == sizeof(const ArgWord*), "o32: va_list is the address of the next word");

void console_printf(const char* format, ...) {
    va_list words;
    va_start(words, format);
    lp_Print(format, static_cast<const ArgWord*>(words));
    va_end(words);
}
