// A program folder with a settings file and a virtual card store, and the card-request arrays.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tarvik.h"
#include "sim/BlankCards.h"
#include "sim/CardStore.h"
#include "tests/support/TestSupport.h"

namespace tarvik::test {

using pardova::sim::Card;
using pardova::sim::CardStore;
using pardova::sim::StoreSession;
using pardova::sim::Technology;

class SimCards : public ::testing::Test {
protected:
    SimCards() : ini_(dir_.file("Pardova.ini")), store_(dir_.file("sim")) {}

    // Writes the settings file and initialises the library; returns EncodeInit's result.
    int16_t init(const std::string &lockType, const std::string &extra = "", const std::string &hotel = "7C4E2A91",
                 int sector = 1) {
        pardova::test::writeFile(ini_, "[SystemInfo]\nPass=" + hotel + "\n[Config]\nLockType=" + lockType +
                                           "\nSector=" + std::to_string(sector) + "\n" + readerSettings() + extra);
        store_.create();
        return EncodeInit(ini_.c_str());
    }

    std::string newCard(Technology t, const std::vector<uint8_t> &uid, bool blank, bool place = true) {
        Card c = pardova::sim::factoryCard(t, uid);
        if (blank) pardova::sim::prepareBlank(c, pardova::sim::blankSettingsFrom(ini_));
        {
            StoreSession s(store_, true);
            c.id = s.nextId();
            EXPECT_TRUE(s.saveCard(c));
            if (place) s.saveEncoder({true, c.id});
        }
        if (place) encoderChanged();
        return c.id;
    }

    Card card(const std::string &id) {
        StoreSession s(store_, false);
        return s.loadCard(id).value();
    }

    void poke(const std::string &id, std::size_t address, const std::vector<uint8_t> &bytes) {
        StoreSession s(store_, true);
        Card c = s.loadCard(id).value();
        std::copy(bytes.begin(), bytes.end(), c.memory.begin() + static_cast<long>(address));
        s.saveCard(c);
    }

    void setEncoder(bool attached, const std::string &cardId) {
        {
            StoreSession s(store_, true);
            s.saveEncoder({attached, cardId});
        }
        encoderChanged();
    }

    // The [Config] lines that choose the reader drivers; none: the simulated encoder.
    virtual std::string readerSettings() const { return {}; }
    // Called once the card on the encoder (or the encoder itself) changed, for readers that have
    // to notice it first.
    virtual void encoderChanged() {}

    const std::string &ini() const { return ini_; }
    const CardStore &store() const { return store_; }
    std::string folder() const { return dir_.path(); }

private:
    pardova::test::TempDir dir_;
    std::string ini_;
    CardStore store_;
};

// The eleven card-request arguments, as the front desk fills them.
struct CardArgs {
    int16_t cardSn[8] = {};
    int16_t number = 0;
    int16_t list1[4] = {};
    int16_t list2[4] = {};
    int16_t targets[12] = {};
    int16_t override = 0;
    int16_t kind[3] = {};
    int16_t window[4] = {};
    int16_t start[6] = {2008, 5, 14, 14, 30, 0};
    int16_t end[6] = {2008, 5, 16, 12, 0, 0};

    using MakeFn = int16_t (*)(int16_t *, void *, int16_t, int16_t *, int16_t *, int16_t *, int16_t, int16_t *,
                               int16_t *, int16_t *, int16_t *);
    int16_t make(MakeFn fn) {
        return fn(cardSn, nullptr, number, list1, list2, targets, override, kind, window, start, end);
    }
    int16_t read() {
        return ReadCard(cardSn, nullptr, &number, list1, list2, targets, &override, kind, window, start, end);
    }
};

inline CardArgs guestFor(int16_t room1, int16_t room2 = 0) {
    CardArgs a;
    a.targets[0] = room1;
    a.targets[1] = room2;
    a.override = 1;
    return a;
}

}  // namespace tarvik::test
