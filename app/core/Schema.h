// The lock database: its tables (the fourteen of the lock system, the card issue log and the
// operator log), keys,
// indexes and seed rows, as created on a new database, on SQLite and on PostgreSQL alike, and the
// numbered steps that bring an older database up to date.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "app/core/Dialect.h"

class QSqlDatabase;

namespace pardova {

struct Column {
    const char *name;
    ColType type;
    int length;  // varchar only
    bool primaryKey;
    bool notNull;
    const char *def;  // default as SQL literal text, or nullptr
};

struct Table {
    const char *name;
    std::vector<Column> columns;
    const char *uniqueIndex;        // index name, or nullptr
    const char *uniqueIndexColumn;  // its column
};

struct ForeignKey {
    const char *name;
    const char *table;
    const char *column;
    const char *refTable;
    const char *refColumn;
};

// Version of the schema this program creates; kept in pardova_meta so a later version can migrate.
inline constexpr int LockSchemaVersion = 9;

// What the database answers when a room that a guest is checked in to (an active stay, or a
// check-in whose card is being written) is deleted or renumbered: the stays would lose their room.
inline constexpr char RoomInUseRefusal[] =
    "A guest is checked in to this room: it can be neither deleted nor renumbered.";

const std::vector<Table> &LockTables();
const std::vector<ForeignKey> &LockForeignKeys();

// The statements that create the schema (tables in order, each with its index, then the foreign
// keys, the extra indexes and the meta table), each as its lines joined with CR LF.
QStringList LockSchemaStatements(const Dialect &dialect);

// Creates every table and writes the seed rows, inside one transaction. The seed operator gets
// `seedPasswordHash` as its stored password. Returns an empty text on success, else the
// database's error text (the transaction is then rolled back).
QString CreateLockSchema(QSqlDatabase &db, const Dialect &dialect, const QString &seedPasswordHash);

// Brings a lock database made by an earlier version to this version's schema, one numbered step a
// transaction. Empty text on success (also when there was nothing to do); else why not, as when
// the database is newer than this program.
QString UpgradeLockSchema(QSqlDatabase &db, const Dialect &dialect);

// The length of a text column of the lock database (0 for any other column).
int ColumnLength(const char *table, const char *column);
// A text made by the program (an explanation, a list of rooms), cut to what its column holds, so
// that the row is never refused for its length. Operator input is checked where it is typed.
QString FitToColumn(const char *table, const char *column, const QString &text);

// Rows a new database holds: building, cardtype, commondoor, groups, keykindtable, operator,
// roomstatetype, roomtype.
int LockSeedRowCount();

}  // namespace pardova
