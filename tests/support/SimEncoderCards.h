// Cards on the simulated encoder for tests: a blank card of this hotel laid on the encoder, the
// settings file and the card library set up for its technology.
#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <string>
#include <vector>

#include "IniFile.h"
#include "Tarvik.h"
#include "app/cards/CardService.h"
#include "sim/BlankCards.h"
#include "sim/CardStore.h"

namespace pardova::test {

// A card technology with the lock type that uses it.
struct CardTech {
    sim::Technology technology;
    const char *lockType;
    std::vector<uint8_t> uid;
    const char *name;
};
inline const CardTech kContact{sim::Technology::Sle4442, "1", {0xA1, 0xB2, 0xC3}, "SLE4442"};
inline const CardTech kMifare{sim::Technology::Mifare1k, "4", {0x11, 0x22, 0x33, 0x44}, "Mifare"};

// Lays a blank card of the technology on the store's encoder, writes its lock type (and sector 1)
// into the settings file and initialises the card library from it. A Mifare card gets the
// hotel's sector protection, as a card from the hotel's stock has. Call it under
// ASSERT_NO_FATAL_FAILURE where a failure must end the test.
inline void placeBlankCard(sim::CardStore &store, const std::string &ini, const CardTech &t) {
    IniFile(ini).writeString("Config", "LockType", t.lockType);
    IniFile(ini).writeString("Config", "Sector", "1");
    sim::Card blank = sim::factoryCard(t.technology, t.uid);
    sim::prepareBlank(blank, sim::blankSettingsFrom(ini));
    {
        sim::StoreSession s(store, true);
        blank.id = s.nextId();
        s.saveCard(blank);
        s.saveEncoder({true, blank.id});
    }
    ASSERT_EQ(EncodeInit(ini.c_str()), 1);
    if (t.technology == sim::Technology::Mifare1k) {
        int16_t protect[5] = {1, 0, 0, 0, 0};
        ASSERT_EQ(M1EncryptCard(protect), 1);
    }
}

// The record of a guest card (number 1) for one room, valid from `from` for a day unless `until`
// says otherwise.
inline TCardInfo GuestCardRecord(int room, const QDateTime &from = QDateTime::currentDateTime(),
                                 const QDateTime &until = {}) {
    TCardInfo info = ClearedCardInfo();
    info.Number = 1;
    info.Targets[0] = static_cast<int16_t>(room);
    DateTimeToCardTime(from, info.StartTime);
    DateTimeToCardTime(until.isValid() ? until : from.addDays(1), info.EndTime);
    return info;
}

// Takes the card off the encoder.
inline void removeCard(sim::CardStore &store) {
    sim::StoreSession s(store, true);
    s.saveEncoder({true, ""});
}

}  // namespace pardova::test
