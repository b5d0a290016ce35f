// What differs between the two databases the program runs on: the embedded SQLite file and
// the PostgreSQL server. Everything else in the SQL of the program is written once.
#pragma once

#include <QString>
#include <QStringList>

class QSqlDatabase;

namespace pardova {

enum class DbKind { SQLite, PostgreSQL };

// Column types of the lock database as they are described, mapped to each database.
enum class ColType { Int, Identity, TinyInt, Bit, Money, DateTime, VarChar, Text };

// The date-part word of the database's date functions for part 0 (day), 1 (minute) or 2 (hour);
// empty for any other part. Dialect::dateDiff takes the part itself.
QString DatePartText(int part);
// The pattern of textLike for texts that contain `part` as it is typed (its % and _ are no wild
// cards).
QString LikeContaining(const QString &part);

class Dialect {
public:
    explicit Dialect(DbKind kind = DbKind::SQLite) : kind_(kind) {}

    DbKind kind() const { return kind_; }
    bool isSQLite() const { return kind_ == DbKind::SQLite; }
    QString driverName() const;

    // The column type with its own range check, e.g. "smallint CHECK (enabled IN (0,1))".
    // `primaryKey` matters for identity columns, which SQLite only numbers as the row key.
    QString columnType(ColType type, int length, const QString &column, bool primaryKey) const;

    // "column = ?" comparing text without regard to letter case, as both original databases did.
    QString textEquals(const QString &column) const;
    // "column LIKE ?" without regard to letter case; the value's wild cards are escaped with a
    // backslash (LikeContaining).
    QString textLike(const QString &column) const;

    // Whole days (part 0), minutes (1) or hours (2) from `from` to `to`, counted as boundaries
    // crossed (two times in the same hour are 0 hours apart, 10:59 and 11:00 one). The arguments
    // are SQL expressions of date-times: columns or "?" placeholders.
    QString dateDiff(int part, const QString &from, const QString &to) const;

    // `name` as an identifier in a statement, whatever it holds: in double quotes, each double
    // quote in it doubled. Names that cannot be bound, even those from the database's own
    // catalogue, go into statements only this way.
    QString quoteIdentifier(const QString &name) const;

    // The base table names of the connected database, lower case.
    static QStringList tableNames(const QSqlDatabase &db);
    // The same as the database spells them, to be quoted into a statement.
    static QStringList storedTableNames(const QSqlDatabase &db);

private:
    DbKind kind_;
};

}  // namespace pardova
