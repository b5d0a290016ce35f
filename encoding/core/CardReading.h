// Turning a card record read from a card back into the card-request values.
#pragma once

#include <cstdint>

#include "CardBlock.h"

namespace tarvik {

struct ReadOutputs {
    int16_t *number;     // 1
    int16_t *list1;      // 4
    int16_t *list2;      // 4
    int16_t *targets;    // 12
    int16_t *override;   // 1
    int16_t *kind;       // 2
    int16_t *startTime;  // 6
    int16_t *endTime;    // 6
};

// Fills the outputs the record's kind defines. Returns 1, or -3 for an unknown kind code (the
// kind, the times and the common doors are written all the same).
int16_t decodeCardRecord(const Record &record, const ReadOutputs &out);

}  // namespace tarvik
