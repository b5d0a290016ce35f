/*
 * Walks the 9-byte opening records of a received data-card image, starting at offset 256.
 * startImage must run first: it sets the read position and the size code from the image's first
 * two bytes. Each nextOpeningRecord call then skips records that fail the calendar check and
 * copies out the next one that passes. The lock number and room come from image bytes 16-18 and
 * are the same for every record.
 */
#include "OpeningRecords.h"

namespace tarvik {

namespace {

constexpr int kFirstRecord = 256;
constexpr int kRecordSize = 9;
constexpr int kEndOfRecords = 7457;
constexpr int k2kLimit = 2048;

bool valid(const uint8_t *r) {
    // The high nibble of byte 5 is the record type and the low nibble is the month.
    const int type = r[5] >> 4;
    const int month = r[5] & 0x0F;
    // A record counts only when its type is 2-10 and its month, day, hour and minute lie in
    // calendar ranges. Any other 9 bytes are skipped.
    return type >= 2 && type <= 10 && month >= 1 && month <= 12 && r[6] >= 1 && r[6] <= 31 && r[7] <= 23 && r[8] <= 59;
}

}  // namespace

void startImage(DataCardImage &image) {
    // The two bytes 08 F7 at the start mark an 8 KB image. Any other start is read as a 2 KB
    // image.
    image.sizeCode = image.bytes[0] == 0x08 && image.bytes[1] == 0xF7 ? 8 : 2;
    image.recordPos = kFirstRecord;
}

bool nextOpeningRecord(DataCardImage &image, OpeningRecord &out) {
    // Checked once at the start of each call. The loop below is bounded by kEndOfRecords for both
    // sizes.
    if (image.sizeCode == 2 && image.recordPos > k2kLimit) return false;
    if (image.sizeCode == 8 && image.recordPos > kEndOfRecords) return false;
    while (image.recordPos < kEndOfRecords) {
        const uint8_t *r = image.bytes.data() + image.recordPos;
        // The position advances before the check. An invalid record is never visited twice, and
        // the next call starts after the record returned.
        image.recordPos += kRecordSize;
        if (!valid(r)) continue;
        out.lockNo = image.bytes[16];
        out.room[0] = image.bytes[17];
        out.room[1] = image.bytes[18];
        out.type = static_cast<uint8_t>(r[5] >> 4);
        // Byte 4 holds the year as an offset from 2000.
        out.when[0] = static_cast<int16_t>(r[4] + 2000);
        out.when[1] = r[5] & 0x0F;
        out.when[2] = r[6];
        out.when[3] = r[7];
        out.when[4] = r[8];
        for (int i = 0; i < 4; ++i)
            out.card[i] = r[i];
        return true;
    }
    return false;
}

}  // namespace tarvik
