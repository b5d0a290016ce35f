/*
 * Checks backup and restore of the lock database. On SQLite, a backup file is written with access
 * for its owner only and is never overwritten, and a restore brings back the saved rows and
 * reconnects. On PostgreSQL, both calls answer ServerDatabase and copy nothing. A second test
 * takes a backup while another connection inserts stays without pause. It then checks that the
 * restored copy passes integrity_check and holds at least as many stays as had been counted before
 * the backup began.
 */
#include <sqlite3.h>

#include <QFile>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>
#include <thread>

#include "app/core/Backup.h"
#include "app/core/Database.h"
#include "app/core/Settings.h"
#include "tests/support/DbFixture.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// Counts stay rows over the shared connection; -1 means the query returned no row.
long long stays() {
    QSqlQuery q(dm->conn());
    q.exec(QStringLiteral("select count(*) from guestinrecord"));
    return q.next() ? q.value(0).toLongLong() : -1;
}

void addStay(int room) {
    QSqlQuery q(dm->conn());
    q.prepare(QStringLiteral(
        "insert into guestinrecord (room, rom, guestintime, guestleaveTime, inputtime) values (?, ?, ?, ?, ?)"));
    const QDateTime now = QDateTime::currentDateTime();
    for (const QVariant &v : {QVariant(room), QVariant(QStringLiteral("0A0B0C0D")), QVariant(now),
                              QVariant(now.addDays(1)), QVariant(now)}) {
        q.addBindValue(v);
    }
    ASSERT_TRUE(q.exec());
}

}  // namespace

class Backup : public DbTest {};

TEST_P(Backup, RoundTripAndRefusals) {
    createAndConnect();
    // The proposed name encodes the moment as two-digit year, month, day, hour, minute and second,
    // so 31 January 2024 at 09:30:05 gives 240131093005.
    const QString file = folder->path(ProposedBackupName(QDateTime(QDate(2024, 1, 31), QTime(9, 30, 5))));
    EXPECT_TRUE(file.endsWith(QStringLiteral("/240131093005_BackUp.db")));
    if (GetParam() == DbKind::PostgreSQL) {
        // The server's database is not a local file: said plainly, nothing copied.
        EXPECT_EQ(BackupLockDb(file), BackupResult::ServerDatabase);
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(RestoreLockDb(file), BackupResult::ServerDatabase);
        EXPECT_TRUE(ServerBackupHint().startsWith(QStringLiteral("pg_dump ")));
        return;
    }
    addStay(101);
    ASSERT_EQ(BackupLockDb(file), BackupResult::Done);
    // No permission bits for group or others remain on the backup.
    EXPECT_EQ(QFile::permissions(file) & 0x0077, 0);
    EXPECT_EQ(BackupLockDb(file), BackupResult::TargetExists);  // a second backup in the same second

    addStay(102);
    ASSERT_EQ(stays(), 2);
    // The backup was taken after one stay, so the restore makes the second stay vanish.
    ASSERT_EQ(RestoreLockDb(file), BackupResult::Done);
    ASSERT_TRUE(dm->isOpen());  // connected again
    EXPECT_EQ(stays(), 1);
    QSqlQuery op(dm->conn());
    ASSERT_TRUE(op.exec(QStringLiteral("select count(*) from operator where groupid = 0")));
    ASSERT_TRUE(op.next());
    EXPECT_EQ(op.value(0).toInt(), 1);

    // A missing source and a file that is not a lock database are both refused before the live
    // data is touched.
    EXPECT_EQ(RestoreLockDb(folder->path(QStringLiteral("missing.db"))), BackupResult::SourceMissing);
    writeFile(folder->dir().file("notes.db"), "not a database at all");
    EXPECT_EQ(RestoreLockDb(folder->path(QStringLiteral("notes.db"))), BackupResult::NotLockDb);
    EXPECT_EQ(stays(), 1);  // untouched
}

INSTANTIATE_TEST_SUITE_P(Backends, Backup, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL), backendName);

class BackupUnderLoad : public DbTest {};

TEST_P(BackupUnderLoad, ACopyTakenWhileStaysAreWrittenHoldsThem) {
    createAndConnect();
    const std::string path = folder->dir().file("db/lock.db");
    std::atomic<bool> stop{false};
    std::atomic<int> committed{0};
    // Another desk writing stays as fast as it can.
    std::thread writer([&] {
        // The writer opens its own SQLite connection with a five-second busy timeout, so its
        // inserts wait out the backup's locks instead of failing at once.
        sqlite3 *db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_busy_timeout(db, 5000);
        while (!stop) {
            sqlite3_exec(db,
                         "insert into guestinrecord (room, rom, guestintime, guestleaveTime, inputtime) values "
                         "(101, '0A0B0C0D', '2024-01-01T14:00:00', '2024-01-02T12:00:00', '2024-01-01T14:00:00')",
                         nullptr, nullptr, nullptr);
            ++committed;
        }
        sqlite3_close(db);
    });
    // Waits until some rows exist, then records how many the restored copy must hold at least.
    while (committed < 50)
        std::this_thread::yield();
    const int before = committed;
    const QString file = folder->path(QStringLiteral("under-load.db"));
    QString error;
    const BackupResult r = BackupLockDb(file, &error);
    stop = true;
    writer.join();
    ASSERT_EQ(r, BackupResult::Done) << error.toStdString();

    ASSERT_EQ(RestoreLockDb(file, &error), BackupResult::Done) << error.toStdString();
    QSqlQuery check(dm->conn());
    ASSERT_TRUE(check.exec(QStringLiteral("pragma integrity_check")));
    ASSERT_TRUE(check.next());
    EXPECT_EQ(check.value(0).toString(), QStringLiteral("ok"));
    EXPECT_GE(stays(), before);
}

INSTANTIATE_TEST_SUITE_P(Embedded, BackupUnderLoad, ::testing::Values(DbKind::SQLite), backendName);
