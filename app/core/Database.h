// The data module: the one database connection of the process and the objects that share it.
#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/DbError.h"
#include "app/core/Dialect.h"

namespace pardova {

// Where the lock database is, as the settings file says.
struct DbConnectionSettings {
    uint8_t ConnType = 0;  // 0 SQLite file, 1 PostgreSQL server
    QString DbPath;        // SQLite file, absolute
    QString ServerName;    // "host[:port]"; "(local)" is this machine
    QString UserName;
    QString Password;  // from the owner-only secret file, never from Pardova.ini
    QString DbName;    // PostgreSQL database, "halvanelock" unless the settings name another

    static DbConnectionSettings read();

    QString host() const;
    int port() const;  // 5432 when not given
    Dialect dialect() const { return Dialect(ConnType == 1 ? DbKind::PostgreSQL : DbKind::SQLite); }
};

inline constexpr const char *DefaultServerDatabase = "halvanelock";

// The server password lives in "Pardova.secret" beside the settings file, readable only by its owner.
QString ServerPasswordFile();
QString ReadServerPassword();
bool WriteServerPassword(const QString &password);

// A database name is written into CREATE DATABASE, where it cannot be bound: letters, digits and
// underscores only, not starting with a digit.
bool IsValidDatabaseName(const QString &name);

// Opens `db` (added with the right driver) on the database named `database` (for PostgreSQL;
// the SQLite file is settings.DbPath). False with the database's error text in `error`.
bool OpenConnection(QSqlDatabase &db, const DbConnectionSettings &settings, const QString &database, QString *error);

// A connection of its own for a routine (creating or testing a database), removed on destruction.
class PrivateConnection {
public:
    explicit PrivateConnection(const Dialect &dialect);
    ~PrivateConnection();
    PrivateConnection(const PrivateConnection &) = delete;
    PrivateConnection &operator=(const PrivateConnection &) = delete;
    QSqlDatabase &db() { return db_; }

private:
    QString name_;
    QSqlDatabase db_;
};

// The condition of a statement that changes or deletes one row only as this desk read it:
// "col = ?" for every field of `asRead` (its value as read appended to `values`), or "col is null"
// for a field read as NULL, joined by "and". Text compares exactly, letter case included, on both
// databases. The text depends only on the fields' names and which of them are NULL.
QString RowAsReadCondition(const QSqlRecord &asRead, QVariantList &values);
// After such a statement changed no row: the row of `table` read again by `key` (its key fields
// and their values as read). Nothing when it is gone; else the fields of `asRead` whose stored
// values differ from those read, by name.
std::optional<QStringList> ChangedSinceRead(const QString &table, const QSqlRecord &key, const QSqlRecord &asRead);

// A table object that stores changes of a row only as this desk read it: the update or delete
// names the row's key and every column's value as read, so that a row another desk changed or
// deleted since is refused (a DbError of kind ChangedElsewhere naming the changed columns) and
// never silently overwritten. Every row it adds, changes or deletes writes one row of the operator
// log ("roominfo 101 changed") with it: submit it with SubmitTable, which makes both one unit of
// work.
class CheckedTableModel : public QSqlTableModel {
public:
    using QSqlTableModel::QSqlTableModel;

    // The column whose value names a row in the log; `roomNumber`: it is the room of the log row too.
    void setLogKey(const QString &column, bool roomNumber = false);
    // The row as read from the table, without the changes held for it; empty for a new row. (Not
    // QSqlQueryModel::record(row): that reads through data(), which shows the changes held.)
    QSqlRecord recordAsRead(int row) const;

protected:
    bool insertRowIntoTable(const QSqlRecord &values) override;
    bool updateRowInTable(int row, const QSqlRecord &values) override;
    bool deleteRowFromTable(int row) override;

private:
    friend void SubmitTable(QSqlTableModel *model);
    // The refusal as the model reports it (lastError) and as SubmitTable throws it.
    bool refuse(const DbError &error);
    // Runs the update or delete of the row as read; a row that no longer matches is refused.
    bool stored(const QString &sql, const QVariantList &values, const QSqlRecord &asRead);
    bool logged(const QSqlRecord &row, const char *what);
    QSqlRecord keyOf(const QSqlRecord &asRead) const;

    QString logKey_;
    bool logRoom_ = false;
    std::optional<DbError> refusal_;
    // The last update or delete, kept until the next one: a statement the server refused can only be
    // released once its unit of work was rolled back.
    std::optional<QSqlQuery> statement_;
};

// Stores the changes held in `model` as one unit of work, with the log rows of a CheckedTableModel.
// A refusal throws DbError (the unit rolled back, the changes still held).
void SubmitTable(QSqlTableModel *model);

// Room types must have a title: the table refuses to store one without.
class RoomTypeTableModel : public CheckedTableModel {
public:
    using CheckedTableModel::CheckedTableModel;
    static bool TitleValid(const QSqlRecord &record);

protected:
    bool insertRowIntoTable(const QSqlRecord &values) override;
    bool updateRowInTable(int row, const QSqlRecord &values) override;
};

class Tdm : public QObject {
public:
    Tdm();
    ~Tdm() override;

    // The shared connection; not open until connectTo succeeds. When the server dropped it (it
    // restarted), it is opened again here, outside a unit of work, at most every few seconds.
    QSqlDatabase conn() const;
    const Dialect &dialect() const { return dialect_; }
    bool isOpen() const;

    // Closes the shared connection and opens it on the described database.
    bool connectTo(const DbConnectionSettings &settings, QString *error = nullptr);
    void close();

    // The general query windows borrow; re-created on every connect.
    QSqlQuery &other_adoq();

    // Fills items with the values of one lookup query (kinds 0 operators, 1 room types,
    // 4 building names, 5 floors) and returns the 1-based position of the last value equal to
    // current, or -1 (also for any other kind, which leaves items untouched).
    int GetDataTypeItems(int kind, QStringList &items, const QString &current);

    // Table objects on the shared connection; created on first use, selected by the windows.
    QSqlTableModel *Operator_ado();
    QSqlTableModel *Groups_ado();
    RoomTypeTableModel *RoomType_ado();
    QSqlTableModel *RoomState_ado();
    QSqlTableModel *CommonDoor_ado();
    CheckedTableModel *Building_Adot();
    CheckedTableModel *GroupInfo_Adot();
    QSqlTableModel *GuestInRecord_ado();
    QSqlTableModel *MakeCardRecord_ado();

    // True when the server dropped the shared connection (it reconnects on next use).
    bool connectionLost() const;

private:
    QSqlTableModel *table(std::unique_ptr<QSqlTableModel> &slot, const char *name);
    CheckedTableModel *checkedTable(std::unique_ptr<QSqlTableModel> &slot, const char *name, const char *logKey);
    void dropTableObjects();

    Dialect dialect_;
    bool connected_ = false;                   // connectTo succeeded and close() was not called since
    mutable qint64 lastReconnectAttempt_ = 0;  // milliseconds since the epoch
    std::unique_ptr<QSqlQuery> otherQuery_;
    std::unique_ptr<QSqlTableModel> operator_, groups_, roomType_, roomState_, commonDoor_, building_, groupInfo_,
        guestInRecord_, makeCardRecord_;
};

// "?, ?, ?": the placeholders of `count` bound values, for a statement's value or "in" list.
QString Placeholders(qsizetype count);

// A date-time column as read (invalid for NULL), and a date-time to bind that may be empty (NULL).
QDateTime DateTimeValue(const QVariant &stored);
QVariant DateTimeOrNull(const QDateTime &when);

// What the operator is told when the server went away under a statement.
inline constexpr char ConnectionLostText[] =
    "The connection to the database server was lost. What you were doing was not done; the program "
    "connects again by itself: do it once more when the server is back.";

// Runs one quick statement on the shared connection so that a connection the server dropped is
// noticed (and opened again on the next use) before the operator's next action.
void ProbeConnection();

// Runs one statement on the shared connection with bound values. A database error reaches the
// caller as DbError carrying the database's own words.
QSqlQuery RunQuery(const QString &sql, const QVariantList &values = {});

// Runs `work` as one unit on the shared connection: committed when it returns, rolled back when
// it throws (the exception goes on to the caller). A failed commit throws DbError. Where no transaction can be opened
// (one is already running) the work simply runs.
void RunInTransaction(const std::function<void()> &work);

// Runs `work` as one unit that holds the database's write lock from its first statement, so that
// what it reads stays true until it commits and a second desk doing the same waits for it (or
// fails after the busy time-out): an immediate transaction on SQLite; on PostgreSQL a transaction
// in which `work` locks the rows it depends on (LockRoomRows). Committed when `work` returns,
// rolled back when it throws; failures throw DbError.
void RunInWriteTransaction(const std::function<void()> &work);
// True inside RunInTransaction or RunInWriteTransaction (a unit of work of this thread).
bool InUnitOfWork();
// Inside a unit of work: `work` runs as the unit's last statements, just before its commit (a
// throw rolls the unit back), or not at all when the unit is rolled back. Outside one: at once.
void BeforeCommit(std::function<void()> work);
// Inside a unit of work: `work` runs once the unit is committed, never when it is rolled back.
// Outside one: at once.
void AfterCommit(std::function<void()> work);

// Inside RunInWriteTransaction: locks the room rows of these room numbers until the commit
// (PostgreSQL; SQLite's immediate transaction already holds the whole database).
void LockRoomRows(const QList<int> &rooms);
// Inside RunInWriteTransaction: holds a whole table against other writers until the commit
// (PostgreSQL; readers go on), for work that reads the table to decide what it adds to it.
void LockTableForWriters(const char *table);

// The data module of the process, created at start-up.
extern Tdm *dm;

}  // namespace pardova
