// Cards prepared as this system's blank cards, as the card simulator's "new --blank" makes them.
#pragma once

#include <string>

#include "CardBlock.h"
#include "sim/Cards.h"

namespace pardova::sim {

struct BlankSettings {
    tarvik::CardConstants constants;
    tarvik::HotelCode hotelCode{};
};

// From the settings file (CardKeys, SystemInfo Pass); defaults when empty or missing.
BlankSettings blankSettingsFrom(const std::string &settingsPath);

// SLE4442: the security code that matches its number, and a cleared record (blank marker, the
//          hotel code) sealed with its first number byte; extension block zero.
// T5557:   a cleared record in blocks 1-7 with the uid as its number bytes and the hotel code.
// MIFARE:  nothing: a blank card is a factory card with transport keys.
// Data cards and iButtons need no preparation.
void prepareBlank(Card &card, const BlankSettings &settings);

}  // namespace pardova::sim
