// The extras a card can carry besides its rooms: up to 32 common doors (flags in the card block)
// and, on Mifare cards, a common-data sector with lift floors and the validity.
#pragma once

#include <QList>
#include <array>
#include <cstdint>

namespace pardova {

class CardRunner;

// Five words; words 0 to 3 carry the door flags in their low bytes: bit b of word w is door
// 8w + b + 1. Word 4 is carried along from a card read and read by nothing.
struct CommonDoorWords {
    std::array<int16_t, 5> words{};
    void clear() { words.fill(0); }
};

// The image of the card's common-data sector: element 0 the sector, elements 1 to 48 the data
// bytes (low byte of each).
struct CommonDataRecord {
    std::array<int16_t, 49> values{};
    // Elements 16 to 48: validity, card kind and lift ranges.
    void clearExtras();
    // Lift range k (0 to 3): building, first floor, last floor in elements 32 + 3k to 34 + 3k.
    void setLiftRange(int k, int16_t building, int16_t firstFloor, int16_t lastFloor);
};

// The door numbers (1 to 32) whose flags are set in words 0 to 3, in ascending order.
QList<int> CommonDoorNumbers(const CommonDoorWords &doors);
// Words 0 to 3 for the given door numbers; numbers outside 1 to 32 are ignored, word 4 is 0.
CommonDoorWords CommonDoorWordsOf(const QList<int> &doors);

// Words 0 to 3 from the default common doors of the settings file (0 when missing); word 4 stays.
void LoadDefaultCommonDoors(CommonDoorWords &doors);

// The Mifare common-data sector of the settings file ([Config] M1CommonDataSector, 0 = none).
int M1CommonDataSector();

// Writes the record to the card on the encoder after putting the configured sector into element
// 0; with no sector configured nothing is written and the result is 1.
int16_t WriteM1CommonData(CardRunner &runner, CommonDataRecord &record);
// Writes an empty common-data sector (same rule for no sector).
int16_t ClearM1CommonData(CardRunner &runner);

}  // namespace pardova
