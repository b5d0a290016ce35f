// The lock database: its fourteen tables, keys, indexes and seed rows, as created on a new
// database, on SQLite and on PostgreSQL alike.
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
inline constexpr int LockSchemaVersion = 1;

const std::vector<Table> &LockTables();
const std::vector<ForeignKey> &LockForeignKeys();

// The statements that create the schema (tables in order, each with its index, then the foreign
// keys, the extra indexes and the meta table), each as its lines joined with CR LF.
QStringList LockSchemaStatements(const Dialect &dialect);

// Creates every table and writes the seed rows, inside one transaction. The seed operator gets
// `seedPasswordHash` as its stored password. Returns an empty text on success, else the
// database's error text (the transaction is then rolled back).
QString CreateLockSchema(QSqlDatabase &db, const Dialect &dialect, const QString &seedPasswordHash);

// Rows a new database holds: building, cardtype, commondoor, groups, keykindtable, operator,
// roomstatetype, roomtype.
int LockSeedRowCount();

}  // namespace pardova
