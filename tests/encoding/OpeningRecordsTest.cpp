// The walk over the opening records of a data-card image.
#include <gtest/gtest.h>

#include "OpeningRecords.h"

using namespace tarvik;

namespace {

void putRecord(DataCardImage &image, int index, uint8_t type, uint8_t month, uint8_t minute = 5) {
    uint8_t *r = image.bytes.data() + 256 + 9 * index;
    const uint8_t rec[9] = {0xA1, 0xB2, 0xC3, 0xD4, 8, static_cast<uint8_t>(type << 4 | month), 14, 9, minute};
    std::copy(rec, rec + 9, r);
}

DataCardImage image8k() {
    DataCardImage image;
    image.bytes[0] = 0x08;
    image.bytes[1] = 0xF7;
    image.bytes[16] = 7;
    image.bytes[17] = 0x04;
    image.bytes[18] = 0xB8;
    return image;
}

}  // namespace

TEST(OpeningRecords, InvalidRecordsAreSkipped) {
    DataCardImage image = image8k();
    putRecord(image, 3, 4, 5);
    putRecord(image, 4, 4, 13);     // month 13
    putRecord(image, 5, 4, 5, 60);  // minute 60
    putRecord(image, 6, 10, 12);
    startImage(image);
    OpeningRecord r{};
    ASSERT_TRUE(nextOpeningRecord(image, r));
    EXPECT_EQ(image.recordPos, 256 + 4 * 9);  // three invalid records skipped, the fourth returned
    EXPECT_EQ(r.lockNo, 7);
    EXPECT_EQ(r.room[1], 0xB8);
    EXPECT_EQ(r.type, 4);
    EXPECT_EQ(std::vector<int16_t>(r.when, r.when + 5), (std::vector<int16_t>{2008, 5, 14, 9, 5}));
    EXPECT_EQ(r.card[3], 0xD4);
    ASSERT_TRUE(nextOpeningRecord(image, r));
    EXPECT_EQ(r.type, 10);
    EXPECT_FALSE(nextOpeningRecord(image, r));
}

TEST(OpeningRecords, EmptyImageAndTheLimits) {
    DataCardImage empty;
    OpeningRecord r{};
    EXPECT_FALSE(nextOpeningRecord(empty, r));  // before any image was read

    DataCardImage full = image8k();
    for (int i = 0; i < 801; ++i)
        putRecord(full, i, 2, 1);
    startImage(full);
    int count = 0;
    while (nextOpeningRecord(full, r))
        ++count;
    EXPECT_EQ(count, 801);

    // 2 KB image: the limit is looked at when a call begins, so the call starting at 2047 may skip
    // invalid records past 2048 and still return the record at 2110.
    DataCardImage small;
    for (int i = 0; i < 199; ++i)
        putRecord(small, i, 2, 1);
    putRecord(small, 206, 3, 1);
    startImage(small);
    EXPECT_EQ(small.sizeCode, 2);
    count = 0;
    while (nextOpeningRecord(small, r))
        ++count;
    EXPECT_EQ(count, 200);
    EXPECT_EQ(r.type, 3);
}
