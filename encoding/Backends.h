// The writer, reader and clear of each card technology, chosen by the lock type. Every procedure
// opens its encoder and closes it again before it returns.
#pragma once

#include <cstdint>
#include <memory>

#include "CardBlock.h"

namespace tarvik {

class CardBackend {
public:
    virtual ~CardBackend() = default;
    // Writes the record onto a blank card (hotel code, kind and check bytes added here).
    // cardSn: 8 elements, filled with the card's number once it is known.
    virtual int16_t writeRecord(Record &record, uint8_t kind, int16_t *cardSn) = 0;
    // Reads entries 0-47 (check verified) and the card's number.
    virtual int16_t readRecord(Record &record, int16_t *cardSn) = 0;
    // Makes the card blank again.
    virtual int16_t clear(int16_t *cardSn) = 0;
};

// The back-end of a lock type with a card technology (2, 3, 5), or nothing.
std::unique_ptr<CardBackend> backendFor(int16_t lockType);

std::unique_ptr<CardBackend> makeContactBackend();
std::unique_ptr<CardBackend> makeMifareBackend();
// T5557 cards, over the reader link library.
std::unique_ptr<CardBackend> makeT5557Backend();

}  // namespace tarvik
