// Several desks on one database: a change of rooms reaches the other desks only once committed,
// a desk learns of another's change by notification (PostgreSQL) or by the change counter, and
// a connection the server dropped is reported plainly and opened again.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>

#include "UserPrompt.h"
#include "app/core/Database.h"
#include "app/core/LockDb.h"
#include "app/core/OperatorLog.h"
#include "app/core/RoomChangeWatcher.h"
#include "app/core/RoomState.h"
#include "app/core/Schema.h"
#include "app/core/Settings.h"
#include "tests/support/DbFixture.h"

using namespace pardova;
using namespace pardova::test;

namespace {

bool waitFor(const std::function<bool()> &done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

qint64 counter() {
    return queryRow(QStringLiteral("select counter from pardova_changes where name = 'rooms'")).value(0).toLongLong();
}

// The announcements this desk's board received.
class BoardSpy {
public:
    BoardSpy() : spy_(&RoomStateNotifier::instance(), &RoomStateNotifier::roomsChanged) {}
    qsizetype count() const { return spy_.count(); }
    QList<int> rooms(qsizetype i) const { return spy_.at(i).at(0).value<QList<int>>(); }
    bool sawRoom(int room) const {
        for (qsizetype i = 0; i < spy_.count(); ++i)
            if (rooms(i).contains(room)) return true;
        return false;
    }
    bool sawAnyRoom() const {
        for (qsizetype i = 0; i < spy_.count(); ++i)
            if (rooms(i).isEmpty()) return true;
        return false;
    }

private:
    QSignalSpy spy_;
};

// The server process behind the data module's shared connection.
int backendPid(QSqlDatabase db) {
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(QStringLiteral("select pg_backend_pid()")) && q.next());
    return q.value(0).toInt();
}

}  // namespace

class DeskChanges : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFailure()) return;
        createAndConnect();
    }
    bool server() const { return GetParam() == DbKind::PostgreSQL; }
};

TEST_P(DeskChanges, AChangeIsAnnouncedOnceCommittedAndNeverWhenRolledBack) {
    const qint64 before = counter();
    {
        BoardSpy board;
        RunInTransaction([&] {
            NotifyRoomsChanged({101});
            NotifyRoomsChanged({102, 101});
            // Nothing is told before the commit.
            EXPECT_EQ(board.count(), 0);
        });
        ASSERT_EQ(board.count(), 1);
        EXPECT_EQ(board.rooms(0), (QList<int>{101, 102}));
        EXPECT_EQ(counter(), before + 1);  // one move for the whole unit
    }
    {
        BoardSpy board;
        EXPECT_THROW(RunInWriteTransaction([&] {
                         NotifyRoomsChanged({103});
                         throw DbError(QStringLiteral("stop"), QString());
                     }),
                     DbError);
        EXPECT_EQ(board.count(), 0);
        EXPECT_EQ(counter(), before + 1);
    }
    {
        // A unit that names a room and then any room announces any room.
        BoardSpy board;
        RunInWriteTransaction([&] {
            NotifyRoomsChanged({101});
            NotifyRoomsChanged();
        });
        ASSERT_EQ(board.count(), 1);
        EXPECT_TRUE(board.rooms(0).isEmpty());
    }
    {
        // Outside a unit the counter moves by itself.
        BoardSpy board;
        NotifyRoomsChanged({104});
        EXPECT_EQ(board.count(), 1);
        EXPECT_EQ(counter(), before + 3);
    }
}

TEST_P(DeskChanges, AnOperatorLogRowGoesWithItsUnit) {
    LockSystemInfo.OperatorID = QStringLiteral("ANNA");
    RunInTransaction(
        [] { LogOperatorAction(LogAction::CheckOut, 101, QStringLiteral("0000ABCD"), QStringLiteral("x")); });
    EXPECT_THROW(RunInTransaction([] {
                     LogOperatorAction(LogAction::CheckOut, 102);
                     throw DbError(QStringLiteral("stop"), QString());
                 }),
                 DbError);
    const std::vector<OperatorLogRow> rows = ReadOperatorLog({});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].operatorId, QStringLiteral("ANNA"));
    EXPECT_EQ(rows[0].actionCode, QStringLiteral("check_out"));
    EXPECT_EQ(rows[0].room, 101);
    EXPECT_EQ(rows[0].cardNo, QStringLiteral("0000ABCD"));
    EXPECT_EQ(rows[0].host, DeskHostName());
}

TEST(RoomsPayload, ReadsBackWhatItWrites) {
    struct Case {
        QList<int> rooms;
        QString text;
    };
    const Case cases[] = {{{101}, QStringLiteral("d;101")},
                          {{101, 2305, 7}, QStringLiteral("d;101,2305,7")},
                          {{}, QStringLiteral("d;*")}};
    for (const Case &c : cases) {
        EXPECT_EQ(RoomsPayload(QStringLiteral("d"), c.rooms), c.text);
        QString desk;
        QList<int> rooms{-1};
        ASSERT_TRUE(ParseRoomsPayload(c.text, &desk, &rooms)) << c.text.toStdString();
        EXPECT_EQ(desk, QStringLiteral("d"));
        EXPECT_EQ(rooms, c.rooms);
    }
    // A list too long for a notification becomes "any room".
    QList<int> many;
    for (int r = 10000; r < 12000; ++r)
        many << r;
    EXPECT_EQ(RoomsPayload(QStringLiteral("d"), many), QStringLiteral("d;*"));
    for (const char *bad : {"", "101", "d;10x", "d;1,,2"}) {
        QString desk;
        QList<int> rooms;
        EXPECT_FALSE(ParseRoomsPayload(QString::fromLatin1(bad), &desk, &rooms)) << bad;
    }
}

// A database of schema 8 gets the operator log, its right (the administrators' group alone) and
// the change counter; what it held stays.
TEST_P(DeskChanges, TheUpgradeAddsTheOperatorLogItsRightAndTheCounter) {
    QSqlQuery q(dm->conn());
    for (const char *sql :
         {"drop table operator_log", "drop table pardova_changes", "alter table groups drop column operatorlog",
          "update pardova_meta set value = '8' where name = 'schema_version'"})
        ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << sql;
    StderrUserPrompt quiet;
    QString error;
    ASSERT_TRUE(ConnectLockDb(quiet, &error)) << error.toStdString();
    EXPECT_EQ(queryRow(QStringLiteral("select value from pardova_meta where name = 'schema_version'")).value(0).toInt(),
              LockSchemaVersion);
    EXPECT_EQ(queryRow(QStringLiteral("select count(*) from groups where operatorlog = 1")).value(0).toInt(), 1);
    EXPECT_EQ(queryRow(QStringLiteral("select operatorlog from groups where ID = 0")).value(0).toInt(), 1);
    EXPECT_EQ(counter(), 0);
    LogOperatorActionAs(QStringLiteral("SYSTEM"), LogAction::Backup);
    EXPECT_EQ(ReadOperatorLog({}).size(), 1u);
}

// Without notifications (SQLite; a server desk whose listener is lost) the counter tells.
TEST_P(DeskChanges, TheFallbackComparesTheCounterAndAnIdleDeskReadsNothingElse) {
    RoomChangeWatcher watcher;
    watcher.start();
    if (server()) {
        ASSERT_TRUE(watcher.listening());
        const int reads = watcher.counterReads();
        watcher.poll();
        EXPECT_EQ(watcher.counterReads(), reads);  // listening: the poll reads nothing
        return;
    }
    BoardSpy board;
    watcher.poll();
    EXPECT_EQ(board.count(), 0);  // nothing moved
    // This desk's own change was told at its commit, and is no news to the poll.
    NotifyRoomsChanged({101});
    ASSERT_EQ(board.count(), 1);
    watcher.poll();
    EXPECT_EQ(board.count(), 1);
    BoardSpy afterOther;
    runAtOtherDesk(QStringLiteral("update pardova_changes set counter = counter + 1 where name = 'rooms'"));
    watcher.poll();
    ASSERT_EQ(afterOther.count(), 1);
    EXPECT_TRUE(afterOther.rooms(0).isEmpty());
    watcher.poll();
    EXPECT_EQ(afterOther.count(), 1);
}

TEST_P(DeskChanges, AnotherDesksCommittedChangeArrivesByNotification) {
    if (!server()) GTEST_SKIP() << "one desk on SQLite";
    RoomChangeWatcher watcher;
    watcher.start();
    ASSERT_TRUE(watcher.listening());
    const int reads = watcher.counterReads();
    BoardSpy board;
    // Another desk's check-in, as the program writes it: the notification inside its transaction.
    const QString payload = RoomsPayload(QStringLiteral("desk-a"), {101, 102});
    runAtOtherDesk(QStringLiteral("select pg_notify(?, ?)"), {QString::fromLatin1(RoomsChannel), payload});
    ASSERT_TRUE(waitFor([&] { return board.sawRoom(102); }));
    EXPECT_EQ(board.rooms(0), (QList<int>{101, 102}));
    // This desk's own notifications are not told twice.
    NotifyRoomsChanged({103});
    runAtOtherDesk(QStringLiteral("select pg_notify(?, ?)"),
                   {QString::fromLatin1(RoomsChannel), RoomsPayload(QStringLiteral("desk-a"), {104})});
    ASSERT_TRUE(waitFor([&] { return board.sawRoom(104); }));
    int told103 = 0;
    for (qsizetype i = 0; i < board.count(); ++i)
        told103 += board.rooms(i).contains(103) ? 1 : 0;
    EXPECT_EQ(told103, 1);
    EXPECT_EQ(watcher.counterReads(), reads);  // it came by notification, not by the counter
}

TEST_P(DeskChanges, ALostListenerFallsBackToTheCounterAndListensAgain) {
    if (!server()) GTEST_SKIP() << "one desk on SQLite";
    RoomChangeWatcher watcher;
    watcher.start();
    ASSERT_TRUE(watcher.listening());
    BoardSpy board;
    // The server ends the listener's connection, as a restart does.
    runAtOtherDesk(
        QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where query like "
                       "'LISTEN%' and datname = current_database()"));
    ASSERT_TRUE(waitFor([&] { return !watcher.listening(); }));
    EXPECT_TRUE(board.sawAnyRoom());  // what changed meanwhile is drawn anew
    // The fall-back step listens again.
    watcher.poll();
    ASSERT_TRUE(watcher.listening());
    const QString payload = RoomsPayload(QStringLiteral("desk-a"), {201});
    runAtOtherDesk(QStringLiteral("select pg_notify(?, ?)"), {QString::fromLatin1(RoomsChannel), payload});
    EXPECT_TRUE(waitFor([&] { return board.sawRoom(201); }));
}

TEST_P(DeskChanges, AStatementOnADroppedConnectionIsPlainlyNotDoneAndTheNextOneWorks) {
    if (!server()) GTEST_SKIP() << "the embedded database has no server to lose";
    const int pid = backendPid(dm->conn());
    runAtOtherDesk(QStringLiteral("select pg_terminate_backend(?)"), {pid});
    try {
        RunInTransaction([] { LogOperatorActionAs(QStringLiteral("SYSTEM"), LogAction::Backup); });
        FAIL() << "the statement on the dropped connection succeeded";
    } catch (const DbError &e) {
        EXPECT_EQ(e.kind(), RefusalKind::ConnectionLost);
        EXPECT_EQ(e.text(), QString::fromLatin1(ConnectionLostText));
    }
    EXPECT_TRUE(dm->connectionLost());
    // The next action opens the connection again and is carried out.
    RunInTransaction([] { LogOperatorActionAs(QStringLiteral("SYSTEM"), LogAction::Restore); });
    EXPECT_FALSE(dm->connectionLost());
    EXPECT_NE(backendPid(dm->conn()), pid);
    const std::vector<OperatorLogRow> rows = ReadOperatorLog({});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].actionCode, QStringLiteral("restore"));
}

INSTANTIATE_TEST_SUITE_P(Backends, DeskChanges, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL), backendName);
