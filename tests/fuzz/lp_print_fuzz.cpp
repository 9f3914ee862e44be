// Fuzz target: lp_Print, with format_number behind it, over any format string and any
// argument words.
//
// Input: the format string up to the first NUL (all of the input when there is none), then
// four bytes (big-endian) for each argument word that the format takes, then the bytes that
// the words of 's' directives point into. Every buffer is a heap block of exactly its size,
// so AddressSanitizer sees a read past the format's NUL, past the last argument word or past
// a string's NUL; the format buffer lives in lp_Print's own frame, so its stack checks see
// any byte stored outside it.
//
// Checked on every input, besides the sanitizers:
//   - no piece is longer than 256 bytes or negative, and each lies in readable memory;
//   - the call ends either in the end-of-output marker (and returns) or in the 24-byte fatal
//     message followed at once by the halt, and it takes the fatal stop exactly when a literal
//     run or a field is longer than 256 bytes;
//   - each literal run and each directive makes exactly one piece, and no more argument words
//     are taken than the directives ask for.
// The model below follows the directive grammar only (which word a directive takes, which
// piece may be too long); it knows nothing of how fields are laid out.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "console.h"
#include "hw.h"

namespace {

constexpr int32_t kPieceMax = 256;
constexpr char kFatalMessage[] = "fatal error in lp_Print!";
constexpr int32_t kFatalLength = sizeof(kFatalMessage) - 1;

struct ConsoleHalted {};

// What console_write and hw_halt saw during one lp_Print call.
struct Recording {
    size_t pieces = 0;
    bool last_was_marker = false;
    bool last_was_fatal = false;  // the fatal text; a literal run or a field may hold it too
    bool halted = false;
};
Recording recording;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "lp_print_fuzz: %s\n", what);
    std::abort();
}

// How the call must end, from the directive grammar alone.
enum class Ending { kMarker, kFatal, kEither };

struct Expectation {
    Ending ending = Ending::kMarker;
    size_t pieces = 0;  // before the marker or the fatal message; meaningful unless kEither
};

bool is_digit(char byte) { return byte >= '0' && byte <= '9'; }

bool is_number_conversion(char c) { return c != '\0' && std::strchr("boOdDuUxX", c) != nullptr; }

// Reads the words that the format takes from `words_in` (four bytes each, zero when the input
// runs out) and makes them: a number word as its 32-bit value, an 's' word as the address of
// a string inside `strings`, chosen by the word's value. Returns how the call must end.
Expectation plan(const char* format, const uint8_t* words_in, size_t words_in_size, const char* strings,
                 size_t strings_size, std::vector<ArgWord>* words) {
    Expectation expect;
    size_t taken = 0;
    auto next_value = [&]() {
        uint32_t value = 0;
        for (int i = 0; i < 4; i++) {
            value = (value << 8) | (taken < words_in_size ? words_in[taken] : 0);
            taken++;
        }
        return value;
    };

    const char* p = format;
    for (;;) {
        const char* run = p;
        while (*p != '%' && *p != '\0') p++;
        if (p - run > kPieceMax) {
            expect.ending = expect.ending == Ending::kEither ? Ending::kEither : Ending::kFatal;
            return expect;
        }
        expect.pieces++;
        if (*p == '\0') {
            return expect;
        }
        p++;
        if (*p == 'l') p++;
        if (*p == '-') p++;
        if (*p == '0') p++;
        uint32_t width_digits = 0;
        while (is_digit(*p)) width_digits = width_digits * 10 + static_cast<uint32_t>(*p++ - '0');
        const int32_t width = static_cast<int32_t>(width_digits);
        if (*p == '.') {
            p++;
            while (is_digit(*p)) p++;
        }
        const char conversion = *p;
        if (conversion == '\0') continue;  // cut off: no piece, no word
        p++;

        bool too_long = false;
        if (is_number_conversion(conversion)) {
            words->push_back(next_value());
            too_long = width > kPieceMax;  // no number is longer than 33 bytes
        } else if (conversion == 'c') {
            words->push_back(next_value());
            too_long = width > kPieceMax;
            // A negative width is the engine's own choice; from here on any ending is right.
            if (width < 0) expect.ending = Ending::kEither;
        } else if (conversion == 's') {
            const size_t at = next_value() % (strings_size + 1);
            const char* text = strings + at;
            words->push_back(reinterpret_cast<ArgWord>(text));
            const int32_t n = static_cast<int32_t>(std::strlen(text));
            too_long = (width > n ? width : n) > kPieceMax;
        }
        if (too_long) {
            expect.ending = expect.ending == Ending::kEither ? Ending::kEither : Ending::kFatal;
            return expect;
        }
        expect.pieces++;
    }
}

}  // namespace

// The console below lp_Print: records each piece instead of sending it.
extern "C" void console_write(uint32_t /*context*/, const char* piece, int32_t count) {
    if (count < 0 || count > kPieceMax) fail("a piece count outside 0..256");
    // Touch every byte, so that a piece reaching outside its buffer is a sanitizer report.
    volatile char sink = 0;
    for (int32_t i = 0; i < count; i++) sink = sink ^ piece[i];
    recording.pieces++;
    recording.last_was_marker = count == 1 && piece[0] == '\0';
    recording.last_was_fatal = count == kFatalLength && std::memcmp(piece, kFatalMessage, kFatalLength) == 0;
}

void hw_halt() {
    if (!recording.last_was_fatal) fail("halt without the fatal message just before it");
    recording.halted = true;
    throw ConsoleHalted{};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t format_size = nul != nullptr ? static_cast<size_t>(nul - data) : size;
    const uint8_t* rest = data + format_size + (nul != nullptr ? 1 : 0);
    const size_t rest_size = size - static_cast<size_t>(rest - data);

    std::unique_ptr<char[]> format(new char[format_size + 1]);
    std::memcpy(format.get(), data, format_size);
    format[format_size] = '\0';

    // The words come first in `rest`; how many the format takes is known only after planning,
    // so the strings are all of `rest` and the words are read from its front as well. That
    // lets one byte serve both, which costs nothing: both are arbitrary.
    std::unique_ptr<char[]> strings(new char[rest_size + 1]);
    std::memcpy(strings.get(), rest, rest_size);
    strings[rest_size] = '\0';

    std::vector<ArgWord> planned;
    const Expectation expect = plan(format.get(), rest, rest_size, strings.get(), rest_size, &planned);
    // Exactly as many words as the directives take: one more read is past the block.
    std::unique_ptr<ArgWord[]> words(new ArgWord[planned.size()]);
    for (size_t i = 0; i < planned.size(); i++) words[i] = planned[i];

    recording = Recording{};
    try {
        lp_Print(format.get(), words.get());
    } catch (const ConsoleHalted&) {
    }

    if (recording.halted) {
        if (expect.ending == Ending::kMarker) fail("fatal stop where every piece fits in 256 bytes");
        if (expect.ending == Ending::kFatal && recording.pieces != expect.pieces + 1) {
            fail("wrong number of pieces before the fatal message");
        }
    } else {
        if (!recording.last_was_marker) fail("returned without the end-of-output marker last");
        if (expect.ending == Ending::kFatal) fail("no fatal stop for a piece over 256 bytes");
        if (expect.ending == Ending::kMarker && recording.pieces != expect.pieces + 1) {
            fail("wrong number of pieces before the end-of-output marker");
        }
    }
    return 0;
}
