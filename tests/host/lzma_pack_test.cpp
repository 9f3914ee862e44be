// The payload encoder: lzma_alone's options and header, and the lzma-pack tool's output,
// usage errors and exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decode_harness.h"
#include "lzma_alone.h"
#include "run_program.h"

namespace {

// The library tests call lzma_alone_encode directly and check its 13 header bytes, the decoding of
// empty input and the refusal of bad options. The tool tests write an input file, run lzma-pack as
// a separate program and check exit status, both output streams and the output file. The library's
// encoding is the reference for the tool's, so the two must agree byte for byte. Every tool run
// gets its files from the running test's scratch prefix, and an earlier output is removed before
// each run.
Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take each byte as it is, whitespace included; a file that can't be
    // opened gives an empty result.
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A scratch path of the running test's own, so that tests can run side by side.
std::string scratch_dir() {
    // The result is a prefix, not a directory that gets created: callers append a file name
    // straight after the underscore.
    return ::testing::TempDir() + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_";
}

// Runs lzma-pack with `args`, each passed as it is.
ProgramRun run_pack(std::vector<std::string> args) {
    args.insert(args.begin(), LZMA_PACK);
    return run_program(args);
}

TEST(LzmaAlone, HeaderFields) {
    const Bytes content = sample_kernel(5000, 17);
    LzmaAloneOptions options;  // lc 1, lp 2, pb 2, true size, no end marker
    Bytes payload = lzma_alone_encode(content, options);
    EXPECT_TRUE(bytes_equal(alone_header(1, 2, 2, content.size(), 1u << 23), Bytes(payload.begin(), payload.begin() + 13)));

    options.lc = 8;
    options.lp = 4;
    options.pb = 4;
    options.dictionary_size = 5000;  // recorded as the SDK rounds it: 3 * 2^11
    options.size_field = 0x8877665544332211;
    payload = lzma_alone_encode(content, options);
    // The properties byte is (pb * 5 + lp) * 9 + lc, here (4 * 5 + 4) * 9 + 8 = 224. Dictionary
    // 5000 becomes 6144 = 0x1800, stored low byte first as 00 18 00 00. The size field is also
    // little-endian and holds the given value, not the content's 5000 bytes.
    EXPECT_TRUE(bytes_equal(Bytes{224, 0x00, 0x18, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88},
                            Bytes(payload.begin(), payload.begin() + 13)));
}

TEST(LzmaAlone, EmptyInputDecodesToNothing) {
    for (const bool end_marker : {false, true}) {
        LzmaAloneOptions options;
        options.end_marker = end_marker;
        // With a marker the header promises 16 bytes that never come, so decoding has to end at
        // the marker; without one, the size of 0 ends it.
        options.size_field = end_marker ? 16 : 0;
        DecodeHarness steps(lzma_alone_encode(Bytes{}, options));
        EXPECT_STREQ(result_name(steps.run()), "success");
        EXPECT_TRUE(bytes_equal(steps.area_with({}), steps.kernel()));
    }
}

TEST(LzmaAlone, OptionsOutOfRangeAreRefused) {
    struct Row {
        const char* name;
        LzmaAloneOptions options;
    };
    // Each row puts one option just one step outside its range: lc ends at 8, lp and pb at 4, and
    // the dictionary runs from 4096 to 2^30.
    const Row kRows[] = {
        {"lc 9", {9, 0, 0, 1u << 23, false, {}}},
        {"lp 5", {0, 5, 0, 1u << 23, false, {}}},
        {"pb 5", {0, 0, 5, 1u << 23, false, {}}},
        {"dictionary below 4096", {1, 2, 2, 4095, false, {}}},
        {"dictionary above 2^30", {1, 2, 2, (1u << 30) + 1, false, {}}},
    };
    for (const Row& row : kRows) {
        EXPECT_THROW(lzma_alone_encode(Bytes{1, 2, 3}, row.options), LzmaAloneError) << row.name;
    }
}

TEST(LzmaPack, WritesWhatTheLibraryEncodes) {
    const std::string dir = scratch_dir();
    const std::string in = dir + "lzma_pack_in.bin";
    const Bytes content = sample_kernel(30000, 23);
    write_file(in, content);

    struct Row {
        std::vector<std::string> args;
        LzmaAloneOptions options;
    };
    LzmaAloneOptions defaults;
    LzmaAloneOptions all_set{0, 4, 1, 65536, true, {}};
    // The first two rows must give identical files, as the second only spells out the default lc,
    // lp and pb. The last sets every option the tool is given here, with 0x10000 as the
    // hexadecimal form of 65536.
    const Row kRows[] = {
        {{}, defaults},
        {{"--lc", "1", "--lp", "2", "--pb", "2"}, defaults},
        {{"--lc", "0", "--lp", "4", "--pb", "1", "--dict", "0x10000", "--eos"}, all_set},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(::testing::PrintToString(row.args));
        const std::string out = dir + "lzma_pack_out.lzma";
        // Without this, a file left by the previous row could satisfy the comparison below.
        std::remove(out.c_str());
        std::vector<std::string> args = row.args;
        args.insert(args.end(), {in, out});
        const ProgramRun run = run_pack(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(bytes_equal(lzma_alone_encode(content, row.options), read_file(out)));
    }
}

// Every refusal is bad input: exit 2, one line, and no output file.
TEST(LzmaPack, BadInvocationsExplainAndFail) {
    const std::string dir = scratch_dir();
    const std::string in = dir + "lzma_pack_in.bin";
    const std::string out = dir + "lzma_pack_bad.lzma";
    write_file(in, Bytes{1, 2, 3});
    struct Row {
        std::vector<std::string> args;
        std::string message;  // the whole line but its end
    };
    // Numeric limits are tried one step outside. The message repeats a value as it was typed but
    // gives the limit in decimal, so 0x40000001 is above 1073741824. An option takes the next
    // argument even if it starts with a dash, and an empty value counts as missing.
    const Row kRows[] = {
        {{}, "expected an input and an output file (see --help)"},
        {{in}, "expected an input and an output file (see --help)"},
        {{in, out, out}, "expected an input and an output file (see --help)"},
        {{"--lc", "9", in, out}, "--lc 9 is above 8"},
        {{"--lp", "5", in, out}, "--lp 5 is above 4"},
        {{"--pb", "x", in, out}, "--pb takes a number, not 'x'"},
        {{"--lc", "-1", in, out}, "--lc takes a number, not '-1'"},
        {{"--lc", "", in, out}, "--lc needs a value"},
        {{in, out, "--pb"}, "--pb needs a value"},
        {{"--dict", "4095", in, out}, "--dict 4095 is below 4096"},
        {{"--dict", "0x40000001", in, out}, "--dict 0x40000001 is above 1073741824"},
        {{"--level", "9", in, out}, "unknown option --level"},
        {{dir + "no-such-file", out}, dir + "no-such-file: No such file or directory"},
        {{in, dir + "no-such-dir/out"}, dir + "no-such-dir/out: No such file or directory"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(::testing::PrintToString(row.args));
        std::remove(out.c_str());
        const ProgramRun run = run_pack(row.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "lzma-pack: " + row.message + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(std::ifstream(out).good()) << "output written";
    }
}

}  // namespace
