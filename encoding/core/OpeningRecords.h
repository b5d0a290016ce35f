// The data-card image the locks' opening records come back on, and the walk over its records.
#pragma once

#include <array>
#include <cstdint>

namespace tarvik {

struct DataCardImage {
    std::array<uint8_t, 8192> bytes{};
    uint8_t sizeCode = 0;  // 2 = 2 KB image, 8 = 8 KB image
    int recordPos = 0;
};

struct OpeningRecord {
    uint8_t lockNo;
    uint8_t room[2];
    uint8_t type;
    int16_t when[5];  // year, month, day, hour, minute
    uint8_t card[4];
};

// Sets the read position and the size code after an image has been received.
void startImage(DataCardImage &image);
// The next valid record, or false (-7 for the caller) when the image holds no further one.
bool nextOpeningRecord(DataCardImage &image, OpeningRecord &out);

}  // namespace tarvik
