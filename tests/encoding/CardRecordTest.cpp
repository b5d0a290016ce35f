// The card record's pure parts: checksums, scrambler, sealing, the extension block and the card key.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "CardBlock.h"
#include "Checksums.h"

using namespace tarvik;

namespace {

// The nine ASCII digits used as the checksum input.
const uint8_t kDigits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

// Fills every entry of the block from the generator, so a given seed always yields the same
// blocks.
MainBlock randomBlock(std::mt19937 &rng) {
    MainBlock b;
    for (auto &x : b)
        x = static_cast<uint8_t>(rng());
    return b;
}

}  // namespace

// crc16 returns its two bytes separately, here 0x37 low and 0x4B high.
TEST(Checksums, KnownVectors) {
    const Crc16Bytes c = crc16(kDigits, 9);
    EXPECT_EQ(c.lo, 0x37);
    EXPECT_EQ(c.hi, 0x4B);
    EXPECT_EQ(crc8(kDigits, 9), 0xA1);
    EXPECT_EQ(crc16(kDigits, 0).lo, 0xFF);  // the start value, unchanged
    EXPECT_EQ(crc8(kDigits, 0), 0x00);
}

// Running crc16 over the data followed by its own check bytes, low byte first, leaves zero, so a
// block can be checked in one pass.
TEST(Checksums, AStringFollowedByItsCrcChecksToZero) {
    uint8_t buf[11];
    std::memcpy(buf, kDigits, 9);
    const Crc16Bytes c = crc16(buf, 9);
    buf[9] = c.lo;
    buf[10] = c.hi;
    const Crc16Bytes z = crc16(buf, 11);
    EXPECT_EQ(z.lo, 0);
    EXPECT_EQ(z.hi, 0);
}

// The fixed seed repeats the same blocks each run. With scrambleBits 0 the block may come out
// unchanged, so inequality is demanded only for the other bit counts.
TEST(Scrambler, UnscrambleUndoesScrambleForEveryConstantSet) {
    std::mt19937 rng(7);
    for (int bits = 0; bits < 8; ++bits) {
        for (int count : {1, 13, 28}) {
            CardConstants k;
            k.scrambleBits = bits;
            k.scrambleCount = count;
            for (int n = 0; n < 20; ++n) {
                const MainBlock original = randomBlock(rng);
                MainBlock b = original;
                scramble(b, k);
                if (bits != 0) {
                    EXPECT_NE(b, original);
                }
                unscramble(b, k);
                ASSERT_EQ(b, original) << "bits " << bits << " count " << count;
            }
        }
    }
}

// Traced with count 1: only byte 0 takes mask1 (0x10 becomes 0x11). The whole 28-byte block then
// rotates left by 4 bits, with byte 0's top bits wrapping into byte 27. mask2 of 0 changes
// nothing.
TEST(Scrambler, StepsAreMaskRotateMask) {
    CardConstants k;
    k.scrambleCount = 1;
    k.scrambleMask1 = 0x01;
    k.scrambleBits = 4;
    k.scrambleMask2 = 0x00;
    MainBlock b{};
    b[0] = 0x10;  // masked to 0x11
    b[27] = 0xA0;
    scramble(b, k);
    EXPECT_EQ(b[0], 0x10);   // low nibble of byte 0 moved up, byte 1 contributes nothing
    EXPECT_EQ(b[26], 0x0A);  // the high nibble of byte 27 entered byte 26 from below
    EXPECT_EQ(b[27], 0x01);  // the bits that left byte 0 entered byte 27 from below
}

// Opening undoes the scramble and the s0 mixing, giving back entries 0-24 and the plain crc16
// bytes in 25-26.
TEST(MainBlock, SealThenOpenGivesTheEntriesWithTheCheckBytesUndone) {
    CardConstants k;
    Record r = indexRecord();
    r[24] = 4;
    const MainBlock sealed = sealMainBlock(r.data(), 0x5C, k);
    MainBlock plain = sealed;
    unscramble(plain, k);
    const Crc16Bytes c = crc16(r.data(), 25);
    EXPECT_EQ(plain[25], c.lo ^ 0x5C);
    EXPECT_EQ(plain[26], static_cast<uint8_t>(~(c.hi ^ 0x5C)));
    EXPECT_EQ(plain[27], 27);

    MainBlock opened;
    ASSERT_TRUE(openMainBlock(sealed.data(), 0x5C, k, opened));
    EXPECT_TRUE(std::equal(opened.begin(), opened.begin() + 25, r.begin()));
    EXPECT_EQ(opened[25], c.lo);
    EXPECT_EQ(opened[26], c.hi);
}

// s0 enters both check bytes, so opening with 0x5D fails just as a flipped data bit does.
TEST(MainBlock, OpeningFailsForAnotherCardNumberOrADamagedByte) {
    CardConstants k;
    const Record r = indexRecord();
    const MainBlock sealed = sealMainBlock(r.data(), 0x5C, k);
    MainBlock opened;
    EXPECT_FALSE(openMainBlock(sealed.data(), 0x5D, k, opened));
    MainBlock damaged = sealed;
    damaged[3] ^= 0x40;
    EXPECT_FALSE(openMainBlock(damaged.data(), 0x5C, k, opened));
}

// This form keeps entries 25-26 as given. Only entry 27 is a check: the low byte of crc16 over
// entries 0-26.
TEST(MainBlock, T5557FormKeepsTheNumberBytesAndChecksByte27) {
    CardConstants k;
    Record r = indexRecord();
    r[25] = 0xAB;
    r[26] = 0xCD;
    const MainBlock sealed = sealT5557Block(r.data(), k);
    MainBlock opened;
    ASSERT_TRUE(openT5557Block(sealed.data(), k, opened));
    EXPECT_EQ(opened[25], 0xAB);
    EXPECT_EQ(opened[26], 0xCD);
    EXPECT_EQ(opened[27], crc16(opened.data(), 27).lo);
    MainBlock damaged = sealed;
    damaged[10] ^= 1;
    EXPECT_FALSE(openT5557Block(damaged.data(), k, opened));
}

// Setting entry 32 and putting the marker in 45 both feed the checksum, turning B7 C1 into B6 82.
TEST(ExtBlock, CrcOfEntries32To45) {
    Record r = indexRecord();
    std::fill(r.begin() + 32, r.begin() + 44, 0);
    r[45] = 0;
    sealExtBlock(r);
    EXPECT_EQ(r[46], 0xB7);
    EXPECT_EQ(r[47], 0xC1);
    r[32] = 1;
    r[45] = kExtMarker;
    sealExtBlock(r);
    EXPECT_EQ(r[46], 0xB6);
    EXPECT_EQ(r[47], 0x82);
}

// The key depends on three UID bytes and on hotel-code bytes 2 and 3 only. Zeroing bytes 0-1 keeps
// the key; changing byte 3 changes it.
TEST(CardKey, FromUidAndHotelCodeBytes2And3) {
    const uint8_t uid[3] = {0x11, 0x22, 0x33};
    const HotelCode hotel{0x91, 0x2A, 0x4E, 0x7C};
    EXPECT_EQ(cardKey(uid, hotel), (MifareKey{0x86, 0x8F, 0xC1, 0xE9, 0x1F, 0x49}));
    const HotelCode otherLowBytes{0x00, 0x00, 0x4E, 0x7C};
    EXPECT_EQ(cardKey(uid, otherLowBytes), cardKey(uid, hotel));
    const HotelCode otherByte3{0x91, 0x2A, 0x4E, 0x7D};
    EXPECT_NE(cardKey(uid, otherByte3), cardKey(uid, hotel));
}

// Each byte is number ^ securityByte ^ key byte, for example 0x01 ^ 0x0F ^ 0x10 = 0x1E.
TEST(SecurityCode, NumberXorByteXorKey) {
    CardConstants k;
    k.securityByte = 0x0F;
    k.securityKey = {0x10, 0x20, 0x30};
    const uint8_t number[3] = {0x01, 0x02, 0x03};
    EXPECT_EQ(contactSecurityCode(number, k), (std::array<uint8_t, 3>{0x1E, 0x2D, 0x3C}));
}
