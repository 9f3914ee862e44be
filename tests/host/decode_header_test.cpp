// The payload reader and the header step over a payload buffer: the properties byte's split
// and its limit, the little-endian size, and what the step leaves in the boot record.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board_fake.h"
#include "boot_record.h"
#include "decode_harness.h"
#include "payload_header.h"

namespace {

constexpr uint32_t kUntouched = 0x7e7e7e7e;  // lc, lp and pb before the step

struct HeaderRow {
    const char* name;
    Bytes header;  // the 13 header bytes
    bool valid;
    uint32_t lc, lp, pb;
    uint32_t kernel_size;
};

// Properties byte p, a dictionary of 8 MiB and a kernel of 15,922,405 bytes.
Bytes with_properties(uint8_t p) { return {p, 0x00, 0x00, 0x80, 0x00, 0xe5, 0xf4, 0xf2, 0x00, 0, 0, 0, 0}; }

const HeaderRow kHeaderRows[] = {
    // properties byte = (pb * 5 + lp) * 9 + lc
    {"props 0", with_properties(0), true, 0, 0, 0, 15922405},
    {"props 8: lc 8", with_properties(8), true, 8, 0, 0, 15922405},
    {"props 9: lp 1", with_properties(9), true, 0, 1, 0, 15922405},
    {"props 44: lc 8 lp 4", with_properties(44), true, 8, 4, 0, 15922405},
    {"props 45: pb 1", with_properties(45), true, 0, 0, 1, 15922405},
    {"props 93", with_properties(93), true, 3, 0, 2, 15922405},
    {"props 109 (0x6d)", with_properties(109), true, 1, 2, 2, 15922405},
    {"props 224: largest valid", with_properties(224), true, 8, 4, 4, 15922405},
    {"props 225: refused", with_properties(225), false, 0, 0, 0, 15922405},
    {"props 255: refused", with_properties(255), false, 0, 0, 0, 15922405},

    // the size: bytes 5 to 8, lowest first; bytes 9 to 12 dropped; the dictionary unused
    {"size little-endian", {0x6d, 0, 0, 0x80, 0, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0}, true, 1, 2, 2, 0x78563412},
    {"size high half ignored", {0x6d, 0, 0, 0x80, 0, 0xe5, 0xf4, 0xf2, 0x00, 0xff, 0x01, 0x80, 0x7f}, true, 1, 2, 2,
     15922405},
    {"size all ones", {0x5d, 0, 0, 0x80, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, true, 3, 0, 2,
     0xffffffff},
    {"size 0", {0x5d, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, 3, 0, 2, 0},
    {"dictionary 0", {0x6d, 0, 0, 0, 0, 0xe5, 0xf4, 0xf2, 0x00, 0, 0, 0, 0}, true, 1, 2, 2, 15922405},
    {"dictionary all ones", {0x6d, 0xff, 0xff, 0xff, 0xff, 0xe5, 0xf4, 0xf2, 0x00, 0, 0, 0, 0}, true, 1, 2, 2,
     15922405},
    {"refused, size still stored", {0xe1, 0, 0, 0x80, 0, 0x01, 0x02, 0x03, 0x04, 0, 0, 0, 0}, false, 0, 0, 0,
     0x04030201},
};

TEST(PayloadHeader, PropertiesSizeAndReader) {
    for (const HeaderRow& row : kHeaderRows) {
        SCOPED_TRACE(row.name);
        // The header, then some range-coded data that the step must not take.
        Bytes payload = row.header;
        payload.insert(payload.end(), {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
        const uint8_t elsewhere[4] = {};

        board_fake_reset();
        board_fake.payload_start = payload.data();
        board_fake.payload_end = payload.data() + payload.size();
        boot_record = BootRecord{};
        boot_record.payload_cursor = elsewhere;  // the step starts from the payload, not from here
        boot_record.payload_left = 3;
        boot_record.lc = boot_record.lp = boot_record.pb = kUntouched;

        EXPECT_EQ(read_payload_header(), row.valid);

        // All 13 bytes are taken whatever the outcome.
        EXPECT_EQ(boot_record.payload_cursor, payload.data() + 13);
        EXPECT_EQ(boot_record.payload_left, payload.size() - 13);
        EXPECT_EQ(boot_record.kernel_size, row.kernel_size);
        if (row.valid) {
            EXPECT_EQ(boot_record.lc, row.lc);
            EXPECT_EQ(boot_record.lp, row.lp);
            EXPECT_EQ(boot_record.pb, row.pb);
        } else {
            EXPECT_EQ(boot_record.lc, kUntouched);
            EXPECT_EQ(boot_record.lp, kUntouched);
            EXPECT_EQ(boot_record.pb, kUntouched);
        }
        EXPECT_EQ(boot_record.workspace_base, nullptr);
        EXPECT_EQ(boot_record.kernel_address, nullptr);
    }
    board_fake_reset();
}

TEST(PayloadHeader, EveryValidPropertiesByteSplits) {
    // Each of the 225 valid bytes gives back the lc, lp and pb it was made from.
    Bytes payload = with_properties(0);
    board_fake_reset();
    board_fake.payload_start = payload.data();
    board_fake.payload_end = payload.data() + payload.size();
    for (uint32_t pb = 0; pb < 5; pb++) {
        for (uint32_t lp = 0; lp < 5; lp++) {
            for (uint32_t lc = 0; lc < 9; lc++) {
                payload[0] = static_cast<uint8_t>((pb * 5 + lp) * 9 + lc);
                SCOPED_TRACE(::testing::Message() << "properties byte " << unsigned{payload[0]});
                ASSERT_TRUE(read_payload_header());
                EXPECT_EQ(boot_record.lc, lc);
                EXPECT_EQ(boot_record.lp, lp);
                EXPECT_EQ(boot_record.pb, pb);
            }
        }
    }
    board_fake_reset();
}

TEST(PayloadHeader, NextByteIsZeroExtendedAndAdvances) {
    const uint8_t bytes[] = {0xff, 0x80, 0x00};
    boot_record = BootRecord{};
    boot_record.payload_cursor = bytes;
    boot_record.payload_left = 3;

    const uint32_t expected[] = {0xff, 0x80, 0x00};
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(next_payload_byte(), expected[i]);
        EXPECT_EQ(boot_record.payload_cursor, bytes + i + 1);
        EXPECT_EQ(boot_record.payload_left, 2 - i);
    }
}

}  // namespace
