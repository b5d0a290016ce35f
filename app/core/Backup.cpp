/*
 * Backs up and restores the embedded SQLite lock database with SQLite's online backup API, and
 * builds a pg_dump command line for the server case. Both directions go through the scoped Sqlite
 * handle and copyDatabase. A backup first claims the target name with an exclusive create, then
 * copies into that file, and removes it when the copy fails. A restore first checks that the
 * source holds an operator table, closes the shared data module's connection for the copy, and
 * reopens it afterwards if it was open. Each successful copy is logged as an operator action.
 */
#include "app/core/Backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QFile>
#include <QFileInfo>

#include "app/core/Database.h"
#include "app/core/OperatorLog.h"
#include "app/core/Settings.h"

namespace pardova {

namespace {

// Owns one sqlite3 handle and closes it when the object leaves scope, so an early return still
// closes the handle; sqlite3_close_v2 accepts a null handle.
struct Sqlite {
    sqlite3 *db = nullptr;
    ~Sqlite() { sqlite3_close_v2(db); }
    bool open(const QString &path, int flags, QString *error) {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) == SQLITE_OK) {
            // Waits up to 5000 ms on a locked database before a call gives up with SQLITE_BUSY.
            sqlite3_busy_timeout(db, 5000);
            return true;
        }
        // The handle is null only when none could be allocated; otherwise the failed handle
        // carries the message, and the destructor still closes it.
        if (error) *error = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        return false;
    }
};

// Copies every page of `from` into `to` with the online backup, waiting out other writers.
bool copyDatabase(Sqlite &from, Sqlite &to, QString *error) {
    sqlite3_backup *b = sqlite3_backup_init(to.db, "main", from.db, "main");
    if (!b) {
        if (error) *error = QString::fromUtf8(sqlite3_errmsg(to.db));
        return false;
    }
    int rc;
    int busyRounds = 0;
    do {
        // Copies 256 pages per step, so the source is unlocked between steps and other connections
        // can get in.
        rc = sqlite3_backup_step(b, 256);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (++busyRounds > 600) break;  // about half a minute of a desk holding the database
            sqlite3_sleep(50);
        }
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    // Finish runs on every path, also after an error; the last step's code alone decides the
    // result.
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) {
        if (error) *error = QString::fromUtf8(sqlite3_errstr(rc));
        return false;
    }
    return true;
}

bool isLockDb(Sqlite &db) {
    sqlite3_stmt *st = nullptr;
    bool found = false;
    // A table named operator in any letter case marks a lock database; a statement that fails to
    // prepare counts as not found.
    if (sqlite3_prepare_v2(db.db, "select 1 from sqlite_master where type = 'table' and lower(name) = 'operator'", -1,
                           &st, nullptr) == SQLITE_OK) {
        found = sqlite3_step(st) == SQLITE_ROW;
    }
    sqlite3_finalize(st);
    return found;
}

}  // namespace

QString ProposedBackupName(const QDateTime &when) {
    // For example, 9 April 2004 at 14:05:00 gives "040409140500_BackUp.db".
    return when.toString(QStringLiteral("yyMMddhhmmss")) + QStringLiteral("_BackUp.db");
}

QString EmbeddedLockDbPath() {
    const DbConnectionSettings s = DbConnectionSettings::read();
    // Any ConnType other than 0 yields an empty path, which the backup and restore calls report as
    // ServerDatabase.
    return s.ConnType == 0 ? s.DbPath : QString();
}

QString ServerBackupHint() {
    const DbConnectionSettings s = DbConnectionSettings::read();
    // ServerName "db1:5433" gives host db1 and port 5433; with no user set, postgres is used.
    return QStringLiteral("pg_dump -h %1 -p %2 -U %3 -Fc -f halvanelock.dump %4")
        .arg(s.host())
        .arg(s.port())
        .arg(s.UserName.isEmpty() ? QStringLiteral("postgres") : s.UserName, s.DbName);
}

BackupResult BackupLockDb(const QString &target, QString *error) {
    const QString source = EmbeddedLockDbPath();
    if (source.isEmpty()) return BackupResult::ServerDatabase;
    if (!QFileInfo::exists(source)) return BackupResult::SourceMissing;
    // Claim the name first: a file that appears meanwhile is never overwritten.
    const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL makes open fail with EEXIST when the name is taken; mode 0600 leaves the file to its
    // owner.
    if (fd < 0) {
        if (errno == EEXIST) return BackupResult::TargetExists;
        if (error) *error = QString::fromLocal8Bit(strerror(errno));
        return BackupResult::Failed;
    }
    ::close(fd);
    bool ok = false;
    {
        // The empty file now exists, so SQLite can open it read-write without CREATE. Both handles
        // close at the end of this scope, before a failed target is removed.
        Sqlite from, to;
        ok = from.open(source, SQLITE_OPEN_READONLY, error) && to.open(target, SQLITE_OPEN_READWRITE, error) &&
             copyDatabase(from, to, error);
    }
    if (!ok) {
        // Removes the partial file so that a retry with the same name does not get TargetExists.
        QFile::remove(target);
        return BackupResult::Failed;
    }
    TryLogOperatorAction(LockSystemInfo.OperatorID, LogAction::Backup, target);
    return BackupResult::Done;
}

BackupResult RestoreLockDb(const QString &source, QString *error) {
    const QString target = EmbeddedLockDbPath();
    if (target.isEmpty()) return BackupResult::ServerDatabase;
    if (!QFileInfo::exists(source)) return BackupResult::SourceMissing;
    Sqlite from;
    // A file SQLite cannot open counts as not a lock database; error holds the reason.
    if (!from.open(source, SQLITE_OPEN_READONLY, error)) return BackupResult::NotLockDb;
    if (!isLockDb(from)) return BackupResult::NotLockDb;

    // dm may be null; the connection is reopened below only when it was open before.
    const bool wasOpen = dm && dm->isOpen();
    if (dm) dm->close();
    bool ok;
    {
        // The online backup into the database file itself: other connections see the old or the
        // new database, never a mixture, and the file keeps its owner and permissions.
        Sqlite to;
        // CREATE lets the restore work when the configured file is missing.
        ok = to.open(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error) && copyDatabase(from, to, error);
    }
    if (dm && wasOpen) dm->connectTo(DbConnectionSettings::read());
    // Written into the restored database: its log goes on from the backup's, with the restore.
    if (ok) TryLogOperatorAction(LockSystemInfo.OperatorID, LogAction::Restore, source);
    return ok ? BackupResult::Done : BackupResult::Failed;
}

}  // namespace pardova
