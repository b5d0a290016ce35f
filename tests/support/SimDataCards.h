// Data cards on the simulated serial encoder for tests of the program: the program's encoder
// simulator running on the card store its settings name, the card library set up for Mifare locks
// (whose encoder reads and erases data cards), and data cards as a lock fills them laid on it.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "EncoderSim.h"
#include "IniFile.h"
#include "Tarvik.h"
#include "app/sim/SimEncoder.h"
#include "sim/CardStore.h"
#include "sim/Cards.h"
#include "tests/support/TestSupport.h"

namespace pardova::test {

// One opening as a lock writes it on its data card: card bytes 0-3, year, month, day, hour,
// minute and the record type.
using DataCardRecord = sim::OpeningRecord;

class SimDataCards {
public:
    // Writes the lock type into the settings file `ini`, starts the simulator and initialises the
    // card library. The program folder must be the program home. Call it under
    // ASSERT_NO_FATAL_FAILURE.
    void start(const std::string &ini) {
        IniFile(ini).writeString("Config", "LockType", "4");
        store_ = std::make_unique<sim::CardStore>(SimulatorStore().toStdString());
        ASSERT_TRUE(store_->create());
        encoder_ = std::make_unique<SimulatedEncoder>(QString::fromStdString(binDir() + "/pardova-encoder-sim"));
        ASSERT_TRUE(encoder_->running());
        ASSERT_EQ(EncodeInit(ini.c_str()), 1);
    }
    // Stops the simulator (before the program folder goes).
    void stop() {
        encoder_.reset();
        store_.reset();
    }

    // Lays on the encoder a data card that lock `lockNo` of `room` filled with the records; its id.
    std::string place(int room, const std::vector<DataCardRecord> &records, int lockNo = 1) const {
        sim::Card card = sim::factoryCard(sim::Technology::Eeprom24c64, {0x01, 0x02, 0x03, 0x04});
        const std::vector<uint8_t> image = sim::DataCardImage(room, lockNo, records);
        std::copy(image.begin(), image.end(), card.memory.begin());
        sim::StoreSession s(*store_, true);
        card.id = s.nextId();
        EXPECT_TRUE(s.saveCard(card));
        EXPECT_TRUE(s.saveEncoder({true, card.id}));
        return card.id;
    }
    // Takes the card off the encoder.
    void removeCard() const {
        sim::StoreSession s(*store_, true);
        s.saveEncoder({true, ""});
    }
    // The card's memory as the store holds it now.
    std::vector<uint8_t> memory(const std::string &id) const {
        sim::StoreSession s(*store_, false);
        const auto card = s.loadCard(id);
        return card ? card->memory : std::vector<uint8_t>{};
    }

private:
    std::unique_ptr<sim::CardStore> store_;
    std::unique_ptr<SimulatedEncoder> encoder_;
};

}  // namespace pardova::test
