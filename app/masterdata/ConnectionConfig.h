// Where the lock database lives: the choice of the database connection dialog, its test and
// its place in the settings file ([Client Config]) and the owner-only password file.
#pragma once

#include <QString>

#include "app/core/Database.h"

namespace pardova {

// What the dialog shows: ConnType, DbPath, ServerName ("(local)" by default), UserName, the
// password from its own file, and DbName as configured.
DbConnectionSettings LoadConnConfig();

enum class TryConnectResult { Connected, FileMissing, Failed, BadKind, NotALockDb };

// Opens a connection of its own on the chosen database and closes it again: the SQLite file
// (which must exist and be a lock database), or the PostgreSQL server's maintenance database
// "postgres", so that the test works before the lock database exists; a database of the chosen
// name that exists there must be a lock database (or empty: the start creates the tables in it).
// NotALockDb carries the reason in `error`. The program's shared connection is not touched.
TryConnectResult TryConnect(const DbConnectionSettings &settings, QString *error = nullptr);

// Writes ConnType, ServerName, UserName and DbPath to [Client Config], the password to the
// password file (never to the settings file, from which a password left there by hand is
// removed), and notes ConnType in LockSystemInfo. False when a write failed.
bool SaveConnConfig(const DbConnectionSettings &settings);

}  // namespace pardova
