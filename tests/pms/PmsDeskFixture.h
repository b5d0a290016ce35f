// What the PMS tests share: a desk's lock database with rooms 101 to 103 and plain settings, a
// card store for the simulated encoder, and a wait for a condition while the event loop turns.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSqlQuery>
#include <functional>
#include <memory>
#include <string>

#include "app/core/Database.h"
#include "app/core/Settings.h"
#include "sim/CardStore.h"
#include "tests/support/DbFixture.h"

namespace pardova::test {

// Turns the event loop until `done` or the deadline; whether `done` came.
inline bool waitUntil(const std::function<bool()> &done, int seconds = 20) {
    QDeadlineTimer deadline(seconds * 1000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class PmsDesk : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFailure()) return;
        createAndConnect();
        saved_ = LockSystemInfo;
        LockSystemInfo.OperatorID = QStringLiteral("SYSTEM");
        LockSystemInfo.TimeTolerance = 0;
        LockSystemInfo.LeaveTime = QTime(12, 0);
        LockSystemInfo.MoreGuestCards = 0;
        LockSystemInfo.DataExtension = 0;
        LockSystemInfo.RoomExtension = 0;
        LockSystemInfo.Lift = 0;
        QSqlQuery q(dm->conn());
        q.prepare(QStringLiteral("insert into roominfo (room, building, floor) values (?, ?, ?)"));
        for (int room : {101, 102, 103}) {
            q.addBindValue(room);
            q.addBindValue(1);
            q.addBindValue(1);
            ASSERT_TRUE(q.exec());
        }
        ini = folder->dir().file("Pardova.ini");
        store = std::make_unique<sim::CardStore>(folder->dir().file("sim"));
        ASSERT_TRUE(store->create());
    }
    void TearDown() override {
        LockSystemInfo = saved_;
        DbTest::TearDown();
    }

    TLockSystemInfo saved_;
    std::string ini;
    std::unique_ptr<sim::CardStore> store;
};

}  // namespace pardova::test
