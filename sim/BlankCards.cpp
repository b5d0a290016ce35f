/*
 * Turns a factory-fresh card into a blank for the hotel system by writing fields derived from card
 * constants and a hotel code. blankSettingsFrom reads both from one ini file, and prepareBlank
 * then edits the card's memory in place, depending on its technology.
 */
#include "sim/BlankCards.h"

#include <algorithm>

#include "IniFile.h"
#include "SettingsText.h"

namespace pardova::sim {

BlankSettings blankSettingsFrom(const std::string &settingsPath) {
    BlankSettings s;
    s.constants = tarvik::loadCardConstants(settingsPath);
    const IniFile ini(settingsPath);
    s.hotelCode = tarvik::hotelCodeFromText(ini.readString("SystemInfo", "Pass", "7C4E2A91"));
    return s;
}

void prepareBlank(Card &card, const BlankSettings &s) {
    auto &m = card.memory;
    switch (card.technology) {
        case Technology::Sle4442: {
            // For SLE4442 the bytes from 60 on hold the card number and its CRC, as factoryCard
            // lays them out, so the PSC follows from the card number.
            card.psc = tarvik::contactSecurityCode(m.data() + 60, s.constants);
            const auto block = tarvik::blankProtectedBlock(s.hotelCode, m[60], s.constants);
            std::copy(block.begin(), block.end(), m.begin() + 32);
            // Clears bytes 64 to 79.
            std::fill(m.begin() + 64, m.begin() + 80, 0);
            break;
        }
        case Technology::T5557: {
            tarvik::Record r = tarvik::indexRecord();
            r[0] = tarvik::kBlankMarker;
            std::copy(s.hotelCode.begin(), s.hotelCode.end(), r.begin() + tarvik::kHotelEntry);
            // The record's two number bytes come from the T5557's two-byte uid.
            r[25] = card.uid[0];
            r[26] = card.uid[1];
            const auto block = tarvik::sealT5557Block(r.data(), s.constants);
            // Offset 4 is block 1: block 0, bytes 0 to 3, keeps the configuration word that
            // factoryCard wrote.
            std::copy(block.begin(), block.end(), m.begin() + 4);
            break;
        }
        case Technology::Mifare1k:
        case Technology::Eeprom24c64:
        case Technology::At88rf256:
        case Technology::IButton:
            // These technologies leave prepareBlank unchanged.
            break;
    }
}

}  // namespace pardova::sim
