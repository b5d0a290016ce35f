// Backup and restore of the embedded lock database, with SQLite's online backup: a consistent
// copy even while this or another desk is connected and writing.
#pragma once

#include <QDateTime>
#include <QString>

namespace pardova {

enum class BackupResult {
    Done,
    TargetExists,    // a backup never overwrites a file
    SourceMissing,   // the file to copy (or to restore from) does not exist
    NotLockDb,       // the file to restore is not a lock database
    ServerDatabase,  // the lock database is the PostgreSQL server: backed up with pg_dump there
    Failed,          // copying failed; `error` says why
};

// "yymmddhhmmss_BackUp.db" for the given moment.
QString ProposedBackupName(const QDateTime &when);

// The embedded database the settings name (ConnType 0), else empty.
QString EmbeddedLockDbPath();

// Copies the lock database in use to `target`, which must not exist yet (created readable by its
// owner only).
BackupResult BackupLockDb(const QString &target, QString *error = nullptr);

// Replaces the lock database in use with the backup `source`: the data module's connection is
// closed for the copy and opened again afterwards, also when the copy failed.
BackupResult RestoreLockDb(const QString &source, QString *error = nullptr);

// The command an administrator runs to back up the server database.
QString ServerBackupHint();

}  // namespace pardova
