// The fixture of the stay and card window tests: a program folder with its lock database and
// rooms 101 to 103, settings for a plain desk, and cards placed on the simulated encoder.
#pragma once

#include <QTableView>

#include "../gui_masterdata/MasterDataFixture.h"
#include "IniFile.h"
#include "Tarvik.h"
#include "sim/BlankCards.h"
#include "sim/CardStore.h"
#include "stays/CardService.h"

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

class StayWindows : public MasterDataWindows {
protected:
    void SetUp() override {
        MasterDataWindows::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        saved_ = LockSystemInfo;
        LockSystemInfo.OperatorID = QStringLiteral("SYSTEM");
        LockSystemInfo.DayCount = 1;
        LockSystemInfo.LeaveTime = QTime(12, 0);
        LockSystemInfo.TimeTolerance = 0;
        LockSystemInfo.RoomExtension = 0;
        LockSystemInfo.MoreGuestCards = 0;
        LockSystemInfo.DataExtension = 0;
        LockSystemInfo.Lift = 0;
        SetUnitTextSource([](int n) {
            return n == 1 ? QStringLiteral("Check-out") : QStringLiteral("Close the stays of rooms %s?");
        });
        for (int room : {101, 102, 103})
            addRoom(room, 1, 1);
        ini = folder->path(QStringLiteral("Pardova.ini")).toStdString();
        store = std::make_unique<sim::CardStore>(folder->dir().file("sim"));
        ASSERT_TRUE(store->create());
    }
    void TearDown() override {
        deleteTopLevelWindows();
        SetUnitTextSource({});
        RoomsChanged = false;
        LockSystemInfo = saved_;
        MasterDataWindows::TearDown();
    }

    // A blank card of the technology on the encoder, the card library set up for it (a Mifare
    // card gets the hotel's sector protection, as a card from the hotel's stock has).
    void placeBlank(const CardTech &t = kContact) {
        IniFile(ini).writeString("Config", "LockType", t.lockType);
        IniFile(ini).writeString("Config", "Sector", "1");
        sim::Card blank = sim::factoryCard(t.technology, t.uid);
        sim::prepareBlank(blank, sim::blankSettingsFrom(ini));
        {
            sim::StoreSession s(*store, true);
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
    void removeCard() {
        sim::StoreSession s(*store, true);
        s.saveEncoder({true, ""});
    }
    void addStay(int room, const QString &rom) {
        const QDateTime now = QDateTime::currentDateTime();
        exec(QStringLiteral("insert into guestinrecord (room, rom, guestintime, guestleavetime, inputtime, enoverride) "
                            "values (?, ?, ?, ?, ?, ?)"),
             {room, rom, now, now.addDays(1), now, 0});
    }
    int activeStays() { return count(QStringLiteral("select count(*) from guestinrecord where enoverride = 0")); }
    static int rows(QWidget *w) { return child<QTableView>(w, "GuestInRecord_DBGrid")->model()->rowCount(); }

    TLockSystemInfo saved_;
    std::string ini;
    std::unique_ptr<sim::CardStore> store;
};

}  // namespace pardova::test
