// The fixture of the stay and card window tests: a program folder with its lock database and
// rooms 101 to 103, settings for a plain desk, and cards placed on the simulated encoder.
#pragma once

#include <QTableView>

#include "app/cards/CardService.h"
#include "tests/support/MasterDataFixture.h"
#include "tests/support/SimEncoderCards.h"

namespace pardova::test {

class StayWindows : public MasterDataWindows {
protected:
    // Runs only when the base fixture set up the folder without skipping or failing. saved_ keeps
    // the global LockSystemInfo so that TearDown can put it back for later tests.
    void SetUp() override {
        MasterDataWindows::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        saved_ = LockSystemInfo;
        // A plain desk: one-day stays leaving at 12:00, and every other listed option set to 0.
        LockSystemInfo.OperatorID = QStringLiteral("SYSTEM");
        LockSystemInfo.DayCount = 1;
        LockSystemInfo.LeaveTime = QTime(12, 0);
        LockSystemInfo.TimeTolerance = 0;
        LockSystemInfo.RoomExtension = 0;
        LockSystemInfo.MoreGuestCards = 0;
        LockSystemInfo.DataExtension = 0;
        LockSystemInfo.Lift = 0;
        // Text 1 is Check-out, and every other number gets the question with its %s.
        SetUnitTextSource([](int n) {
            return n == 1 ? QStringLiteral("Check-out") : QStringLiteral("Close the stays of rooms %s?");
        });
        for (int room : {101, 102, 103})
            addRoom(room, 1, 1);
        ini = folder->path(QStringLiteral("Pardova.ini")).toStdString();
        // The simulated encoder's card store lives in the folder's sim file and must be created
        // before placeBlank().
        store = std::make_unique<sim::CardStore>(folder->dir().file("sim"));
        ASSERT_TRUE(store->create());
    }
    void TearDown() override {
        // Windows go first. The text source and settings are restored next, and the base fixture
        // tears down last.
        deleteTopLevelWindows();
        SetUnitTextSource({});
        LockSystemInfo = saved_;
        MasterDataWindows::TearDown();
    }

    void placeBlank(const CardTech &t = kContact) { placeBlankCard(*store, ini, t); }
    void removeCard() { test::removeCard(*store); }
    // The stay runs from now for a day with enoverride 0, so activeStays() counts it.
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
