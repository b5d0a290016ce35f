// Making sure the lock database exists, and connecting the data module to it.
#pragma once

#include <QString>
#include <functional>

namespace pardova {

class UserPrompt;
struct DbConnectionSettings;

// The seed operator's password on a new database: [Security] InitialPassword, default "1".
QString InitialSeedPassword();

// Creates the lock database with every table and seed row when it is missing. True when it
// exists or was created; false when the program must end (after telling the operator why).
// An existing SQLite file must be a lock database (LockDbFileProblem); one that is not is left
// untouched, its reason told through `prompt`, and then `showConnectionDialog` runs.
// `showConnectionDialog` also runs when the PostgreSQL server cannot be reached, so the operator
// can correct the settings for the next start; without it the reason is told through `prompt`.
bool CreateLockDb(UserPrompt &prompt, const std::function<void()> &showConnectionDialog = {});
// The same on explicit settings (tests and the connection dialog).
bool CreateLockDb(const DbConnectionSettings &settings, UserPrompt &prompt,
                  const std::function<void()> &showConnectionDialog = {});

// Why the SQLite file at `path` is not a lock database, as a phrase ("it is empty (0 bytes)");
// empty when it is one. A lock database opens as SQLite, holds the schema version in pardova_meta
// and the lock tables: every table of this program's schema when it has this program's version,
// at least the operator table when it is older or newer. The file is only read.
QString LockDbFileProblem(const QString &path);

// Opens the data module's shared connection on the lock database the settings name. A missing
// SQLite file is told ("文件不存在！"); a failing connection is silent. `error` gets the reason.
bool ConnectLockDb(UserPrompt &prompt, QString *error = nullptr);

}  // namespace pardova
