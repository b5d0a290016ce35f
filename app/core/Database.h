// The data module: the one database connection of the process and the objects that share it.
#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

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

// Room types must have a title: the table refuses to store one without.
class RoomTypeTableModel : public QSqlTableModel {
public:
    using QSqlTableModel::QSqlTableModel;
    static bool TitleValid(const QSqlRecord &record);

protected:
    bool insertRowIntoTable(const QSqlRecord &values) override;
    bool updateRowInTable(int row, const QSqlRecord &values) override;
};

class Tdm : public QObject {
public:
    Tdm();
    ~Tdm() override;

    // The shared connection; not open until connectTo succeeds.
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
    QSqlTableModel *Building_Adot();
    QSqlTableModel *GroupInfo_Adot();
    QSqlTableModel *GuestInRecord_ado();
    QSqlTableModel *MakeCardRecord_ado();

private:
    QSqlTableModel *table(std::unique_ptr<QSqlTableModel> &slot, const char *name);
    void dropTableObjects();

    Dialect dialect_;
    std::unique_ptr<QSqlQuery> otherQuery_;
    std::unique_ptr<QSqlTableModel> operator_, groups_, roomType_, roomState_, commonDoor_, building_, groupInfo_,
        guestInRecord_, makeCardRecord_;
};

// "?, ?, ?": the placeholders of `count` bound values, for a statement's value or "in" list.
QString Placeholders(qsizetype count);

// A date-time column as read (invalid for NULL), and a date-time to bind that may be empty (NULL).
QDateTime DateTimeValue(const QVariant &stored);
QVariant DateTimeOrNull(const QDateTime &when);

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
