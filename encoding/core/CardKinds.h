// The card kinds: how each card request fills the card record. Pure functions of the request's
// values; the writer of the lock type adds the hotel code, the kind code and the check bytes.
#pragma once

#include <cstdint>
#include <optional>

#include "CardBlock.h"

namespace tarvik {

// The request values the builders read, already checked for null arrays by the caller.
// Years in startTime[0] / endTime[0] are already reduced by 2000.
struct CardRequest {
    int16_t number = 0;
    const int16_t *list1 = nullptr;    // 4
    const int16_t *list2 = nullptr;    // 4
    const int16_t *targets = nullptr;  // 12
    int16_t override = 0;
    const int16_t *kind = nullptr;        // 3
    const int16_t *timeWindow = nullptr;  // 4
    const int16_t *startTime = nullptr;   // 5 (6 for the time card)
    const int16_t *endTime = nullptr;     // 5
};

enum class CardKind : uint8_t {
    System = 1,
    Time = 2,
    Emergency = 3,
    Guest = 4,
    Floor = 5,
    District = 6,
    Building = 8,
    LongOpen = 9,
    Master = 10,
    Setting = 11,
    LossReport = 12,
    Data = 14,
    CheckOut = 15,
};

// The record a Make request for this kind builds. System cards are not built from a request.
Record buildCardRecord(CardKind kind, const CardRequest &request);

// Hand-held programmer frames: 0x53, length n, payload, 8-bit sum of the payload.
// The time frame takes the year already reduced by 2000.
std::array<uint8_t, 11> handHeldTimeFrame(const int16_t *time6);
std::array<uint8_t, 15> handHeldRoomFrame(const int16_t *bytes10);

}  // namespace tarvik
