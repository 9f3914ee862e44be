// Damaged payloads in the real image, in the emulator: truncated payloads, single bytes
// changed in the header and in the stream, a tail erased as a cut-short flash write leaves it,
// and size fields above the kernel area's limit. Every boot must end, within its instruction
// budget, in one of three ways: the data-error report and the halt, the bad-properties report
// and the halt, or the kernel entry. And it must leave RAM as it was outside the kernel area,
// the boot record, the boot stack and the counters: before the boot all RAM holds a seeded
// pattern, and afterwards every other byte must still hold it (or, where the image and its
// relocated copy lie, their bytes).
//
// The cases are drawn from a fixed seed (ZARVOTH_DAMAGE_SEED overrides it); each group prints
// one summary line of how its boots ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console_lines.h"
#include "image_build.h"
#include "lzma_alone.h"
#include "memory_map.h"
#include "payload_format.h"
#include "rig.h"
#include "show.h"

namespace {

using Bytes = std::vector<uint8_t>;

using payload_format::kHeaderSize;
constexpr uint32_t kRamBytes = 48u << 20;     // holds the counters for lc + lp = 12
constexpr uint64_t kBudget = 400'000'000;     // instructions per boot
constexpr uint32_t kKernelBytes = 32 * 1024;  // the intact payload's kernel

enum class Ending { kKernelEntered, kDataError, kBadProperties };

const char* ending_name(Ending e) {
    switch (e) {
        case Ending::kKernelEntered: return "kernel entry";
        case Ending::kDataError: return "data error";
        case Ending::kBadProperties: return "bad properties";
    }
    return "?";
}

uint32_t seed() {
    const char* text = std::getenv("ZARVOTH_DAMAGE_SEED");
    return text != nullptr ? static_cast<uint32_t>(std::strtoul(text, nullptr, 0)) : 0x5eed0007u;
}

// The test kernel, then real MIPS code, kKernelBytes in all.
Bytes kernel_bytes() { return test_kernel_with_code(kKernelBytes, 0x20000); }

// What the loader takes as the kernel's size: the size field's low half.
uint32_t kernel_size_of(const uint8_t* header) { return static_cast<uint32_t>(payload_format::size_field(header)); }

// One linked image and where its pieces lie.
struct Image {
    Bytes bytes;  // the flat image, from the link address
    uint32_t code_size = 0;
    uint32_t payload_start = 0, payload_end = 0, bss_start = 0, bss_end = 0, stack_top = 0;

    static Image link(const std::string& name, const Bytes& payload) {
        const BuiltImage built = build_image(name, payload, /*unchecked=*/true);
        if (!built.ok()) throw std::runtime_error("image linker refused " + name + ": " + built.error);
        const rig::Symbols symbols = rig::load_symbols(built.linked());
        Image image;
        image.bytes = rig::load_image_file(built.bin());
        image.code_size = symbols.at("_code_end") - LINK_ADDRESS;
        image.payload_start = symbols.at("_payload_start");
        image.payload_end = symbols.at("_payload_end");
        image.bss_start = symbols.at("_bss_start");
        image.bss_end = symbols.at("_bss_end");
        image.stack_top = symbols.at("_stack_top");
        return image;
    }

    size_t payload_offset() const { return payload_start - LINK_ADDRESS; }
    Bytes payload() const { return Bytes(bytes.begin() + payload_offset(), bytes.end()); }
};

// A board whose RAM holds the same seeded pattern before every boot. One emulator serves
// every image of the same layout (the same code): a new layout gets a new one.
class PatternBoard {
public:
    PatternBoard() : pattern_(kRamBytes), expected_(kRamBytes) {
        std::mt19937 random(seed() ^ 0x9a77e2u);
        for (size_t i = 0; i < pattern_.size(); i += 4) {
            const uint32_t word = random();
            std::copy_n(reinterpret_cast<const uint8_t*>(&word), 4, pattern_.begin() + i);
        }
    }

    struct Result {
        Ending ending;
        uint64_t instructions;
    };

    // Boots `image` at the load address and checks how it ended and what it left in RAM.
    // Returns the ending, or fails the test and returns nothing.
    std::optional<Result> boot(const Image& image, const std::string& name) {
        if (!board_ || image.payload_end != layout_) {
            board_.reset();
            board_ = std::make_unique<rig::Rig>(kRamBytes);
            layout_ = image.payload_end;
        }
        rig::Rig& board = *board_;
        board.clear_console();
        board.write(rig::kCachedBase, pattern_);
        rig::BootOptions options;
        options.args = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
        options.code_size = image.code_size;
        options.budget = kBudget;
        const rig::Outcome out = board.boot(image.bytes, options);

        for (const auto& violation : board.uart_violations()) ADD_FAILURE() << name << ": " << violation.describe();
        const std::string& line = board.console();
        const std::string& banner = console_lines::kBanner;
        const std::string tail = line.compare(0, banner.size(), banner) == 0 ? line.substr(banner.size()) : line;
        std::optional<Ending> ending;
        if (out.end == rig::End::kKernelEntered && tail == console_lines::after_banner_success(KERNEL_ADDRESS))
            ending = Ending::kKernelEntered;
        if (out.end == rig::End::kHalted && tail == console_lines::kAfterBannerDataError) ending = Ending::kDataError;
        if (out.end == rig::End::kHalted && tail == console_lines::kAfterBannerBadProperties)
            ending = Ending::kBadProperties;
        if (!ending) {
            ADD_FAILURE() << name << ": the boot ended in " << out.describe() << " after " << out.instructions
                          << " instructions, with console " << show::escaped(line);
            return std::nullopt;
        }
        if (!ram_as_before(board, image, *ending, name)) return std::nullopt;
        return Result{*ending, out.instructions};
    }

private:
    // The regions that the boot may write: the boot record and the boot stack (not its top
    // 16 bytes), the counters for the header's lc and lp, and the kernel area, which is empty
    // when the size is above the limit. All else must hold what it held, with the relocation
    // copy in place.
    bool ram_as_before(rig::Rig& board, const Image& image, Ending ending, const std::string& name) {
        const auto at = [](uint32_t address) { return static_cast<size_t>(address - rig::kCachedBase); };
        std::copy(pattern_.begin(), pattern_.end(), expected_.begin());
        std::copy(image.bytes.begin(), image.bytes.end(), expected_.begin() + at(LOAD_ADDRESS));
        const size_t copied = image.bss_start - LINK_ADDRESS;
        std::copy_n(expected_.begin() + at(LOAD_ADDRESS), copied, expected_.begin() + at(LINK_ADDRESS));

        const uint8_t* header = image.bytes.data() + image.payload_offset();
        std::vector<std::pair<size_t, size_t>> writable = {{at(image.bss_start), at(image.stack_top - STACK_TOP_GAP)}};
        if (ending != Ending::kBadProperties) {
            const uint32_t lc = payload_format::lc_of(header[0]), lp = payload_format::lp_of(header[0]);
            writable.push_back({at(image.stack_top), at(image.stack_top + 4 * workspace_counters(lc, lp))});
            const uint32_t kernel_size = kernel_size_of(header);
            if (kernel_size <= KERNEL_SIZE_MAX) writable.push_back({at(KERNEL_ADDRESS), at(KERNEL_ADDRESS) + kernel_size});
        }

        // In slices, so that no buffer of the whole RAM is made afresh for each boot.
        constexpr size_t kSlice = 64 * 1024;
        for (size_t base = 0; base < kRamBytes; base += kSlice) {
            const Bytes actual = board.read(rig::kCachedBase + static_cast<uint32_t>(base), kSlice);
            size_t i = 0;
            while (i < kSlice) {
                const auto diff = std::mismatch(actual.begin() + i, actual.end(), expected_.begin() + base + i);
                if (diff.first == actual.end()) break;
                const size_t offset = base + static_cast<size_t>(diff.first - actual.begin());
                const auto range = std::find_if(writable.begin(), writable.end(),
                                                [&](const auto& r) { return offset >= r.first && offset < r.second; });
                if (range == writable.end()) {
                    char where[128];
                    std::snprintf(where, sizeof where,
                                  "RAM changed outside the loader's regions at 0x%08zx: expected %02x, found %02x",
                                  rig::kCachedBase + offset, expected_[offset], *diff.first);
                    ADD_FAILURE() << name << ": " << where;
                    return false;
                }
                i = std::min(range->second, base + kSlice) - base;
            }
        }
        return true;
    }

    Bytes pattern_;
    Bytes expected_;
    std::unique_ptr<rig::Rig> board_;
    uint32_t layout_ = 0;
};

enum class Expect { kAny, kKernelEntered, kDataError, kBadProperties };

struct Case {
    std::string name;
    std::optional<size_t> cut;        // payload cut to this many bytes (a new link)
    std::optional<size_t> position;   // payload byte changed here ...
    uint8_t value = 0;                // ... to this
    std::optional<size_t> erase_from; // payload bytes from here to its end set to 0xff
    Expect expect = Expect::kAny;
};

// The payload with byte `position` changed to `v`, named after what it changes.
Case changed_byte(const char* what, size_t position, uint8_t v, Expect expect) {
    char name[48];
    std::snprintf(name, sizeof name, "%s byte %zu = 0x%02x", what, position, v);
    return {name, {}, position, v, {}, expect};
}

// Runs the cases of one group and prints how they ended.
class DamageSweep : public testing::Test {
protected:
    static void SetUpTestSuite() {
        LzmaAloneOptions options;  // lc 1, lp 2, pb 2 as the build makes payloads
        options.dictionary_size = 1u << 16;
        intact_payload_ = new Bytes(lzma_alone_encode(kernel_bytes(), options));
        intact_ = new Image(Image::link("damage-intact", *intact_payload_));
    }
    static void TearDownTestSuite() {
        delete intact_;
        delete intact_payload_;
        intact_ = nullptr;
        intact_payload_ = nullptr;
    }

    void run(const char* group, const std::vector<Case>& cases) {
        const auto start = std::chrono::steady_clock::now();
        std::map<Ending, unsigned> endings;
        uint64_t most = 0;
        for (const Case& c : cases) {
            Image image;
            if (c.cut) {
                const Bytes payload(intact_payload_->begin(), intact_payload_->begin() + *c.cut);
                image = Image::link("damage-cut", payload);
            } else {
                image = *intact_;
                uint8_t* payload = image.bytes.data() + image.payload_offset();
                if (c.position) payload[*c.position] = c.value;
                if (c.erase_from) std::fill(payload + *c.erase_from, image.bytes.data() + image.bytes.size(), 0xff);
            }
            const std::optional<PatternBoard::Result> result = board_.boot(image, c.name);
            if (!result) continue;
            endings[result->ending]++;
            most = std::max(most, result->instructions);
            const Expect wanted = c.expect;
            if (wanted != Expect::kAny) {
                const Ending ending = wanted == Expect::kKernelEntered ? Ending::kKernelEntered
                                      : wanted == Expect::kDataError   ? Ending::kDataError
                                                                       : Ending::kBadProperties;
                EXPECT_EQ(ending_name(result->ending), std::string(ending_name(ending))) << c.name;
            }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("damage sweep, %s: %zu boots (seed 0x%08x): %u kernel entries, %u data errors, %u bad properties; "
                    "longest %llu instructions; %.1f s\n",
                    group, cases.size(), seed(), endings[Ending::kKernelEntered], endings[Ending::kDataError],
                    endings[Ending::kBadProperties], static_cast<unsigned long long>(most), seconds);
    }

    static const Bytes& intact_payload() { return *intact_payload_; }

    PatternBoard board_;
    static Bytes* intact_payload_;
    static Image* intact_;
};

Bytes* DamageSweep::intact_payload_ = nullptr;
Image* DamageSweep::intact_ = nullptr;

// What the header step and the decoding make of a header byte changed to `value`, where that
// follows from the header alone.
Expect header_expectation(const Bytes& intact, size_t position, uint8_t value) {
    if (position == 0) return value >= 225 ? Expect::kBadProperties : Expect::kAny;
    if (position <= 4 || position >= 9) return Expect::kKernelEntered;  // dictionary size, high half: unused
    Bytes header(intact.begin(), intact.begin() + kHeaderSize);
    header[position] = value;
    const uint32_t size = kernel_size_of(header.data());
    if (size > KERNEL_SIZE_MAX) return Expect::kDataError;
    // Shorter: the decoding stops there, with input left. Longer: the stream runs out.
    return size < kernel_size_of(intact.data()) ? Expect::kKernelEntered : Expect::kAny;
}

TEST_F(DamageSweep, HeaderBytes) {
    const Bytes& intact = intact_payload();
    std::mt19937 random(seed());
    std::vector<Case> cases;
    for (size_t position = 0; position < kHeaderSize; position++) {
        std::vector<uint8_t> values = {static_cast<uint8_t>(intact[position] ^ 0x01),
                                       static_cast<uint8_t>(intact[position] ^ 0x80),
                                       static_cast<uint8_t>(intact[position] ^ 0xff)};
        for (int i = 0; i < 3; i++) {
            const uint8_t v = static_cast<uint8_t>(random());
            if (v != intact[position]) values.push_back(v);
        }
        if (position == 0) values.insert(values.end(), {0, 44, 224, 225, 255});
        for (uint8_t v : values) {
            cases.push_back(changed_byte("header", position, v, header_expectation(intact, position, v)));
        }
    }
    run("header bytes", cases);
}

TEST_F(DamageSweep, StreamBytes) {
    const Bytes& intact = intact_payload();
    std::mt19937 random(seed() + 1);
    std::vector<Case> cases;
    // The five range-coder start bytes, of which the first is never examined, then random
    // places, then a few tails erased.
    for (size_t position = kHeaderSize; position < kHeaderSize + 5; position++) {
        const uint8_t v = static_cast<uint8_t>(intact[position] ^ (1u << (random() % 8)));
        cases.push_back(
            changed_byte("stream", position, v, position == kHeaderSize ? Expect::kKernelEntered : Expect::kAny));
    }
    for (int i = 0; i < 150; i++) {
        const size_t position = kHeaderSize + 5 + random() % (intact.size() - kHeaderSize - 5);
        const uint8_t v = static_cast<uint8_t>(intact[position] ^ (1 + random() % 255));
        cases.push_back(changed_byte("stream", position, v, Expect::kAny));
    }
    for (int i = 0; i < 10; i++) {
        const size_t from = kHeaderSize + random() % (intact.size() - kHeaderSize);
        cases.push_back({"erased from " + std::to_string(from), {}, {}, 0, from, Expect::kAny});
    }
    run("stream bytes", cases);
}

TEST_F(DamageSweep, Truncations) {
    const Bytes& intact = intact_payload();
    std::mt19937 random(seed() + 2);
    std::vector<Case> cases;
    // The header alone and fewer than the five range-coder start bytes: a data error before
    // anything is written. Then random cuts, and the last few bytes.
    for (size_t cut = kHeaderSize; cut < kHeaderSize + 5; cut++) {
        cases.push_back({"cut to " + std::to_string(cut), cut, {}, 0, {}, Expect::kDataError});
    }
    for (int i = 0; i < 30; i++) {
        const size_t cut = kHeaderSize + 5 + random() % (intact.size() - kHeaderSize - 5);
        cases.push_back({"cut to " + std::to_string(cut), cut, {}, 0, {}, Expect::kAny});
    }
    for (size_t short_by = 1; short_by <= 4; short_by++) {
        cases.push_back({"cut to " + std::to_string(intact.size() - short_by), intact.size() - short_by, {}, 0, {},
                         Expect::kAny});
    }
    run("truncations", cases);
}

// A size field above the kernel area's limit would let the decoder run over the loader: it
// ends in the data-error report, with nothing written to the kernel area. The limit itself
// still boots, and its write-back covers the whole kernel area.
TEST_F(DamageSweep, SizeAboveTheKernelArea) {
    struct Row {
        const char* name;
        uint64_t size_field;
        Expect expect;
    };
    const Row rows[] = {
        {"one above the limit", KERNEL_SIZE_MAX + 1ull, Expect::kDataError},
        {"all ones, the unknown-size form", ~0ull, Expect::kDataError},
        {"the limit itself", KERNEL_SIZE_MAX, Expect::kKernelEntered},
    };
    const Bytes kernel = kernel_bytes();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LzmaAloneOptions options;
        options.end_marker = true;  // the stream ends long before the recorded size
        options.size_field = row.size_field;
        const Image image = Image::link("damage-size", lzma_alone_encode(kernel, options));
        const std::optional<PatternBoard::Result> result = board_.boot(image, row.name);
        ASSERT_TRUE(result);
        EXPECT_EQ(ending_name(result->ending),
                  std::string(ending_name(row.expect == Expect::kDataError ? Ending::kDataError : Ending::kKernelEntered)));
    }
}

}  // namespace
