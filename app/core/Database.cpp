/*
 * Holds the shared database connection behind the global data module dm, and the helpers that all
 * statements run through. Settings come from the ini file; OpenConnection opens SQLite or
 * PostgreSQL; Tdm keeps one named connection, reopens a dropped server connection outside a unit
 * of work, and builds table models on demand. RunQuery throws DbError on failure. The two
 * transaction runners nest through a per-thread unit: they run BeforeCommit hooks inside the
 * outermost transaction and AfterCommit hooks once it has committed. CheckedTableModel writes each
 * update or delete against the whole row as read, refuses it when another desk changed that row
 * meanwhile, and logs every change.
 */
#include "app/core/Database.h"

#include <sys/stat.h>

#include <QAtomicInt>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>
#include <QVariant>
#include <optional>
#include <stdexcept>

#include "IniFile.h"
#include "app/core/OperatorLog.h"
#include "app/core/ProgramHome.h"
#include "app/core/Schema.h"
#include "app/core/Settings.h"

namespace pardova {

// Starts null; RunQuery, the transaction runners and sqlName use it without a check, so it must be
// set before they run.
Tdm *dm = nullptr;

namespace {

// Name under which Qt's connection registry keeps the one shared connection; conn, isOpen and the
// destructor look it up by this name.
const QString SharedConnection = QStringLiteral("pardova");

// Takes the first non-empty text of the combined, database and driver messages.
QString errorText(const QSqlError &e) {
    QString t = e.text().trimmed();
    if (t.isEmpty()) t = e.databaseText().trimmed();
    if (t.isEmpty()) t = e.driverText().trimmed();
    return t;
}

}  // namespace

DbConnectionSettings DbConnectionSettings::read() {
    const IniFile ini = settingsFile();
    DbConnectionSettings s;
    // A missing ConnType reads as 0, the embedded SQLite file.
    const long long type = ini.readInteger(ini::ClientConfig, "ConnType", 0);
    s.ConnType = static_cast<uint8_t>(type);
    QString path = QString::fromStdString(ini.readString(ini::ClientConfig, "DbPath"));
    // Backslashes become slashes, so a path written as data\lock.db resolves on this platform.
    path.replace(u'\\', u'/');
    if (path.isEmpty()) path = ProgramHome::writePath(QStringLiteral("db/lock.db"));
    // A relative path is taken from the program's writable home: "data/lock.db" becomes
    // writePath("data/lock.db").
    if (QDir::isRelativePath(path)) path = ProgramHome::writePath(path);
    s.DbPath = QDir::cleanPath(path);
    s.ServerName = QString::fromStdString(ini.readString(ini::ClientConfig, "ServerName", "(local)"));
    s.UserName = QString::fromStdString(ini.readString(ini::ClientConfig, "UserName"));
    s.Password = ReadServerPassword();
    s.DbName = QString::fromStdString(ini.readString(ini::ClientConfig, "DbName", DefaultServerDatabase));
    return s;
}

QString DbConnectionSettings::host() const {
    QString h = ServerName.trimmed();
    const qsizetype colon = h.lastIndexOf(u':');
    // Cuts a trailing :port ("db1:5433" gives db1) unless the name starts with a bracket, which
    // keeps a bracketed address whole.
    if (colon > 0 && !h.startsWith(u'[')) h = h.left(colon);
    // "(local)", "." and an empty name all mean this machine.
    if (h.isEmpty() || h.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0 || h == QLatin1String(".")) {
        return QStringLiteral("localhost");
    }
    return h;
}

int DbConnectionSettings::port() const {
    const QString h = ServerName.trimmed();
    const qsizetype colon = h.lastIndexOf(u':');
    // "db1:5433" gives 5433; no colon, a non-number or a value outside 1 to 65535 gives
    // PostgreSQL's default 5432.
    if (colon > 0) {
        bool ok = false;
        const int p = h.mid(colon + 1).toInt(&ok);
        if (ok && p > 0 && p < 65536) return p;
    }
    return 5432;
}

QString ServerPasswordFile() {
    return ProgramHome::writePath(QStringLiteral("Pardova.secret"));
}

QString ReadServerPassword() {
    const IniFile secret(ServerPasswordFile().toStdString());
    return QString::fromStdString(secret.readString(ini::ClientConfig, "Pass"));
}

bool WriteServerPassword(const QString &password) {
    IniFile secret(ServerPasswordFile().toStdString());
    // The private mode applies when the secret file is first created; the chmod below also narrows
    // a file that already exists.
    const unsigned mode = ProgramHome::privateFileMode();
    secret.setCreateMode(mode);
    if (!secret.writeString(ini::ClientConfig, "Pass", password.toStdString())) return false;
    // A file left from an earlier install with wider rights is narrowed too.
    return ::chmod(QFile::encodeName(ServerPasswordFile()).constData(), static_cast<mode_t>(mode)) == 0;
}

bool IsValidDatabaseName(const QString &name) {
    // A letter or underscore, then at most 62 letters, digits or underscores, 63 characters in
    // all: "hotel_2" passes, "2hotel" fails.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    return re.match(name).hasMatch();
}

bool OpenConnection(QSqlDatabase &db, const DbConnectionSettings &s, const QString &database, QString *error) {
    // Closing first lets one QSqlDatabase be reopened with other settings.
    if (db.isOpen()) db.close();
    if (s.dialect().isSQLite()) {
        db.setDatabaseName(s.DbPath);
        // 5000 ms of waiting on a locked file before a statement fails as busy.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    } else {
        db.setHostName(s.host());
        db.setPort(s.port());
        db.setUserName(s.UserName);
        db.setPassword(s.Password);
        // Takes the database from the argument rather than s.DbName, so a caller can open another
        // database on the same server.
        db.setDatabaseName(database);
        // libpq gives up connecting after 5 seconds.
        db.setConnectOptions(QStringLiteral("connect_timeout=5;application_name=Pardova"));
    }
    if (!db.open()) {
        if (error) *error = errorText(db.lastError());
        return false;
    }
    if (s.dialect().isSQLite()) {
        // SQLite checks foreign keys only when asked to, per connection.
        // A page cache of up to 64 MB holds a hotel's database of many years (SQLite's default is 2 MB).
        QSqlQuery pragma(db);
        for (const char *sql : {"PRAGMA foreign_keys = ON", "PRAGMA cache_size = -65536"}) {
            if (!pragma.exec(QString::fromLatin1(sql))) {
                if (error) *error = errorText(pragma.lastError());
                db.close();
                return false;
            }
        }
    }
    return true;
}

PrivateConnection::PrivateConnection(const Dialect &dialect) {
    static QAtomicInt counter;
    // A process-wide atomic counter gives each instance its own connection name, so private
    // connections never collide with each other or with the shared one.
    name_ = QStringLiteral("pardova-private-%1").arg(counter.fetchAndAddRelaxed(1));
    db_ = QSqlDatabase::addDatabase(dialect.driverName(), name_);
}

PrivateConnection::~PrivateConnection() {
    db_.close();
    // Drops this handle before removeDatabase, which Qt expects to be the last user of the
    // connection.
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

bool RoomTypeTableModel::TitleValid(const QSqlRecord &record) {
    const QVariant title = record.value(QStringLiteral("title"));
    // A null title and an empty one are both refused.
    return !title.isNull() && !title.toString().isEmpty();
}

bool RoomTypeTableModel::insertRowIntoTable(const QSqlRecord &values) {
    if (!TitleValid(values)) {
        // The refusal makes the model's submit fail; SubmitTable turns this error into a DbError.
        setLastError(QSqlError(QStringLiteral("A room type needs a title."), {}, QSqlError::StatementError));
        return false;
    }
    // The base insert also logs the new row.
    return CheckedTableModel::insertRowIntoTable(values);
}

bool RoomTypeTableModel::updateRowInTable(int row, const QSqlRecord &values) {
    // Only the changed fields arrive here; the title counts when it is among them.
    if (values.indexOf(QStringLiteral("title")) >= 0 && values.isGenerated(QStringLiteral("title")) &&
        !TitleValid(values)) {
        setLastError(QSqlError(QStringLiteral("A room type needs a title."), {}, QSqlError::StatementError));
        return false;
    }
    return CheckedTableModel::updateRowInTable(row, values);
}

namespace {

// A column or table name from the code or from the table's own record, as a statement names it:
// plain names as they are (PostgreSQL folds them to the lower case it stores), others quoted.
QString sqlName(const QString &name) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    // Plain names pass as they are, so "Floor" stays unquoted, while a name such as "room no" is
    // quoted by the dialect in use.
    return plain.match(name).hasMatch() ? name : dm->dialect().quoteIdentifier(name);
}

// "= ?" comparing exactly: SQLite's text columns compare without letter case (NOCASE) unless told.
QString exactlyEquals() {
    // Binary collation overrides a NOCASE column, so "Suite" does not match "suite".
    return dm->dialect().isSQLite() ? QStringLiteral(" = ? collate binary") : QStringLiteral(" = ?");
}

// A value as stored and as read compare as the database compares them: date-times as date-times
// (SQLite keeps them as text), numbers as numbers, text exactly.
bool sameValue(const QVariant &stored, const QVariant &read) {
    // Two nulls are equal; a null and a value never are.
    if (stored.isNull() || read.isNull()) return stored.isNull() == read.isNull();
    if (stored.typeId() == QMetaType::QDateTime || read.typeId() == QMetaType::QDateTime)
        return DateTimeValue(stored) == DateTimeValue(read);
    if (stored.typeId() == QMetaType::QString || read.typeId() == QMetaType::QString)
        return stored.toString() == read.toString();
    return stored == read;
}

}  // namespace

// The where clause matches the row only while every column still holds what was read. Null columns
// become "is null" with nothing bound; every other column gets a placeholder, and its value is
// appended to values in the same order as the terms. On SQLite, (ID 3, title null) gives "ID = ?
// collate binary and title is null" and appends 3.
QString RowAsReadCondition(const QSqlRecord &asRead, QVariantList &values) {
    QStringList terms;
    for (int i = 0; i < asRead.count(); ++i) {
        const QString name = sqlName(asRead.fieldName(i));
        if (asRead.isNull(i)) {
            terms << name + QStringLiteral(" is null");
        } else {
            terms << name + exactlyEquals();
            values << asRead.value(i);
        }
    }
    return terms.join(QStringLiteral(" and "));
}

// Reads the row again by its key and names each column whose stored value differs from the value
// read. It returns nullopt when no row has that key any more. RunQuery throws on a failed
// statement.
std::optional<QStringList> ChangedSinceRead(const QString &table, const QSqlRecord &key, const QSqlRecord &asRead) {
    QStringList columns, where;
    QVariantList values;
    for (int i = 0; i < asRead.count(); ++i)
        columns << sqlName(asRead.fieldName(i));
    for (int i = 0; i < key.count(); ++i) {
        where << sqlName(key.fieldName(i)) + exactlyEquals();
        values << key.value(i);
    }
    QSqlQuery q = RunQuery(QStringLiteral("select ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" from ") +
                               sqlName(table) + QStringLiteral(" where ") + where.join(QStringLiteral(" and ")),
                           values);
    // No row means the row was deleted, not changed.
    if (!q.next()) return std::nullopt;
    QStringList changed;
    for (int i = 0; i < asRead.count(); ++i)
        if (!sameValue(q.value(i), asRead.isNull(i) ? QVariant() : asRead.value(i))) changed << asRead.fieldName(i);
    return changed;
}

void CheckedTableModel::setLogKey(const QString &column, bool roomNumber) {
    logKey_ = column;
    logRoom_ = roomNumber;
}

QSqlRecord CheckedTableModel::recordAsRead(int row) const {
    // A row out of range, or one not yet in the query (an unsubmitted insert), gives an empty
    // record, which both callers treat as nothing to store.
    if (row < 0 || row >= rowCount() || !indexInQuery(index(row, 0)).isValid()) return {};
    // The query's own values: QSqlQueryModel::data reads the row as selected.
    const QSqlRecord fields = record();
    QSqlRecord asRead;
    for (int c = 0; c < fields.count(); ++c) {
        // Each field keeps its column's type and takes the value from QSqlQueryModel::data, not
        // from the pending edits that the table model would show.
        QSqlField field(fields.fieldName(c), fields.field(c).metaType());
        field.setValue(QSqlQueryModel::data(index(row, c), Qt::EditRole));
        asRead.append(field);
    }
    return asRead;
}

QSqlRecord CheckedTableModel::keyOf(const QSqlRecord &asRead) const {
    QSqlRecord key;
    const QSqlIndex primary = primaryKey();
    for (int i = 0; i < primary.count(); ++i)
        key.append(asRead.field(primary.fieldName(i)));
    // With no primary key, the log key column alone identifies the row.
    if (key.isEmpty()) key.append(asRead.field(logKey_));
    return key;
}

bool CheckedTableModel::refuse(const DbError &error) {
    // Keeps the whole DbError, with its kind, so that SubmitTable can rethrow it rather than the
    // bare text.
    refusal_ = error;
    setLastError(QSqlError(error.reason(), {}, QSqlError::StatementError));
    return false;
}

bool CheckedTableModel::logged(const QSqlRecord &row, const char *what) {
    // The log names the log key, or failing that the first primary-key column; building 4 logs
    // "building 4 changed". Only a model marked with roomNumber passes the key as the room.
    const QVariant key = row.value(logKey_.isEmpty() ? primaryKey().fieldName(0) : logKey_);
    try {
        LogOperatorAction(LogAction::MasterData, logRoom_ ? key.toInt() : 0, {},
                          QStringLiteral("%1 %2 %3").arg(tableName(), key.toString(), QLatin1StringView(what)));
    } catch (const DbError &e) {
        // A failed log entry refuses the write, so SubmitTable's transaction rolls back the row
        // too.
        return refuse(e);
    }
    return true;
}

bool CheckedTableModel::insertRowIntoTable(const QSqlRecord &values) {
    if (!QSqlTableModel::insertRowIntoTable(values)) return false;
    QSqlRecord added = values;
    const int key = added.indexOf(logKey_);
    // The key was left out of the insert or given as null, so the database chose it; the
    // connection's last inserted id fills it in for the log.
    if (key >= 0 && (!added.isGenerated(key) || added.isNull(key))) {
        // The database numbered the row.
        try {
            QSqlQuery q = RunQuery(dm->dialect().isSQLite() ? QStringLiteral("select last_insert_rowid()")
                                                            : QStringLiteral("select lastval()"));
            if (q.next()) added.setValue(key, q.value(0));
        } catch (const DbError &e) {
            return refuse(e);
        }
    }
    return logged(added, "added");
}

bool CheckedTableModel::updateRowInTable(int row, const QSqlRecord &values) {
    const QSqlRecord asRead = recordAsRead(row);
    QStringList set;
    QVariantList bound;
    QSqlRecord changed = asRead;
    for (int i = 0; i < values.count(); ++i) {
        // Only fields marked as generated were edited; the others stay out of the set clause.
        if (!values.isGenerated(i)) continue;
        set << sqlName(values.fieldName(i)) + QStringLiteral(" = ?");
        bound << values.value(i);
        changed.setValue(values.fieldName(i), values.value(i));
    }
    // No edited field, or no row as read, means success with no statement.
    if (set.isEmpty() || asRead.isEmpty()) return true;  // nothing to store
    // The where clause's values are appended after the set clause's, so the placeholders line up.
    // Retitling room type 3 from Suite to Deluxe on SQLite gives "update roomtype set title = ?
    // where ID = ? collate binary and title = ? collate binary" with ["Deluxe", 3, "Suite"].
    const QString where = RowAsReadCondition(asRead, bound);
    return stored(QStringLiteral("update ") + sqlName(tableName()) + QStringLiteral(" set ") +
                      set.join(QStringLiteral(", ")) + QStringLiteral(" where ") + where,
                  bound, asRead) &&
           logged(changed, "changed");
}

bool CheckedTableModel::deleteRowFromTable(int row) {
    const QSqlRecord asRead = recordAsRead(row);
    if (asRead.isEmpty()) return true;
    QVariantList bound;
    const QString where = RowAsReadCondition(asRead, bound);
    return stored(QStringLiteral("delete from ") + sqlName(tableName()) + QStringLiteral(" where ") + where, bound,
                  asRead) &&
           logged(asRead, "deleted");
}

bool CheckedTableModel::stored(const QString &sql, const QVariantList &values, const QSqlRecord &asRead) {
    // Builds a fresh query on the model's own connection in statement_, replacing the previous
    // one.
    QSqlQuery &q = statement_.emplace(database());
    bool ok = q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    ok = ok && q.exec();
    if (!ok) {
        setLastError(q.lastError());
        return false;
    }
    // No affected row means the row-as-read condition matched nothing.
    if (q.numRowsAffected() > 0) return true;
    // Another desk changed or deleted the row since it was read.
    try {
        const std::optional<QStringList> changed = ChangedSinceRead(tableName(), keyOf(asRead), asRead);
        // Passes the names of the changed columns, or an empty list with the deleted flag when the
        // row is gone.
        return refuse(DbError::changedElsewhere(tableName(), changed.value_or(QStringList()), !changed));
    } catch (const DbError &e) {
        return refuse(e);
    }
}

void SubmitTable(QSqlTableModel *model) {
    // A model that is not a CheckedTableModel can only report its last error.
    auto *checked = dynamic_cast<CheckedTableModel *>(model);
    RunInTransaction([&] {
        // Cleared before the submit, so a refusal from an earlier submit is not thrown again.
        if (checked) checked->refusal_.reset();
        if (model->submitAll()) return;
        // The kept refusal takes precedence, since it carries its kind and the changed columns.
        if (checked && checked->refusal_) throw *checked->refusal_;
        throw DbError(model->lastError());
    });
}

// 3 gives "?, ?, ?"; 0 gives an empty string.
QString Placeholders(qsizetype count) {
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

namespace {

// "2004-04-09T14:05:00.000", as a date-time bound on SQLite is stored: read digit by digit, which
// costs a fraction of the general parser (lists read thousands of these).
std::optional<QDateTime> storedIsoDateTime(const QVariant &stored) {
    if (stored.typeId() != QMetaType::QString) return std::nullopt;
    const QString text = stored.toString();
    // The length and separators must fit exactly; any other text falls back to the general
    // conversion.
    if (text.size() != 23 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' ||
        text[16] != u':' || text[19] != u'.')
        return std::nullopt;
    auto number = [&](int from, int length, bool *ok) {
        int n = 0;
        for (int i = from; i < from + length; ++i) {
            const char16_t c = text[i].unicode();
            // A non-digit only clears ok; the loop runs on, and the result is rejected below.
            if (c < u'0' || c > u'9') *ok = false;
            n = n * 10 + (c - u'0');
        }
        return n;
    };
    bool ok = true;
    // "2004-04-09T14:05:00.000" gives 9 April 2004 and 14:05:00.000.
    const QDate date(number(0, 4, &ok), number(5, 2, &ok), number(8, 2, &ok));
    const QTime time(number(11, 2, &ok), number(14, 2, &ok), number(17, 2, &ok), number(20, 3, &ok));
    // A month of 13 or a minute of 61 fails the validity checks, and the text then goes to the
    // slow path.
    if (!ok || !date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time);
}

}  // namespace

QDateTime DateTimeValue(const QVariant &stored) {
    if (stored.isNull()) return {};
    // Anything else, such as a date-time the server driver returns, goes through QVariant's
    // conversion.
    if (const std::optional<QDateTime> fast = storedIsoDateTime(stored)) return *fast;
    return stored.toDateTime();
}

QVariant DateTimeOrNull(const QDateTime &when) {
    // An invalid time becomes a null that still has the date-time type, so the bound value keeps
    // its type.
    return when.isValid() ? QVariant(when) : QVariant(QMetaType(QMetaType::QDateTime));
}

namespace {

// A failed statement as the caller learns of it: a lost connection in the operator's words.
[[noreturn]] void throwFailure(const QSqlError &error) {
    // A closed server connection becomes a ConnectionLost error with the operator's text; the
    // driver's reason goes along with it.
    if (dm->connectionLost())
        throw DbError(QString::fromLatin1(ConnectionLostText), RefusalReason(error), RefusalKind::ConnectionLost);
    throw DbError(error);
}

}  // namespace

void ProbeConnection() {
    // Probes only a server connection outside a unit of work: SQLite has no connection to drop,
    // and inside a unit the connection must not be reopened.
    if (!dm || dm->dialect().isSQLite() || InUnitOfWork()) return;
    QSqlDatabase db = dm->conn();
    // The result is ignored; the statement only exercises the connection.
    if (db.isOpen()) QSqlQuery(db).exec(QStringLiteral("select 1"));
}

QSqlQuery RunQuery(const QString &sql, const QVariantList &values) {
    QSqlDatabase db = dm->conn();
    // conn() may just have tried to reopen; a connection still closed fails here, before anything
    // is prepared.
    if (dm->connectionLost())
        throw DbError(QString::fromLatin1(ConnectionLostText), db.lastError().text(), RefusalKind::ConnectionLost);
    QSqlQuery q(db);
    // Failures to prepare and to execute are both reported through throwFailure.
    if (!q.prepare(sql)) throwFailure(q.lastError());
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) throwFailure(q.lastError());
    return q;
}

namespace {

// The unit of work running on this thread: how deep RunInTransaction and RunInWriteTransaction
// are nested, and what runs at its commit.
struct Unit {
    // The nesting depth on this thread; 0 means no unit is open.
    int depth = 0;
    std::vector<std::function<void()>> beforeCommit, afterCommit;
};
// Each thread has its own unit, so hooks registered on one thread run only at that thread's
// commit.
thread_local Unit unit;

// Opens a unit of work; the outermost one runs the commit's hooks through finish().
class UnitScope {
public:
    UnitScope() { ++unit.depth; }
    ~UnitScope() {
        // Leaving the outermost scope clears both lists, also after a throw, so hooks of a
        // rolled-back unit never run.
        if (--unit.depth == 0) {
            unit.beforeCommit.clear();
            unit.afterCommit.clear();
        }
    }
    bool outermost() const { return unit.depth == 1; }
    // The unit's last statements; a throw rolls the unit back.
    void beforeCommit() {
        // Only the outermost scope runs hooks. The loop uses an index, not an iterator, because a
        // hook's push_back may reallocate the vector.
        if (!outermost()) return;
        // A hook may add another (a log row that changes rooms): each runs once.
        for (std::size_t i = 0; i < unit.beforeCommit.size(); ++i)
            unit.beforeCommit[i]();
    }
    void committed() {
        if (!outermost()) return;
        std::vector<std::function<void()>> after;
        // Swaps the list out before running it, so the vector being looped over cannot change
        // under the loop.
        after.swap(unit.afterCommit);
        unit.beforeCommit.clear();
        for (const auto &f : after)
            f();
    }
};

}  // namespace

bool InUnitOfWork() {
    return unit.depth > 0;
}

void BeforeCommit(std::function<void()> work) {
    // Outside a unit, the work runs at once.
    if (unit.depth == 0) return work();
    unit.beforeCommit.push_back(std::move(work));
}

void AfterCommit(std::function<void()> work) {
    if (unit.depth == 0) return work();
    unit.afterCommit.push_back(std::move(work));
}

void RunInTransaction(const std::function<void()> &work) {
    QSqlDatabase db = dm->conn();
    UnitScope scope;
    // Only the outermost scope opens a transaction. When this call is nested in another, depth is
    // 2: this call runs its work, its hooks do nothing, and the outer commit runs them all.
    const bool inTransaction = scope.outermost() && db.transaction();
    // Where no transaction could be opened (one already runs outside any unit), the hooks run
    // with the work all the same.
    try {
        work();
        scope.beforeCommit();
    } catch (...) {
        // Rolls back only a transaction this call opened.
        if (inTransaction) db.rollback();
        throw;
    }
    // A failed commit is rolled back and reported like a failed statement.
    if (inTransaction && !db.commit()) {
        const QSqlError error = db.lastError();
        db.rollback();
        throwFailure(error);
    }
    // AfterCommit work runs only once the commit succeeded.
    scope.committed();
}

void RunInWriteTransaction(const std::function<void()> &work) {
    QSqlDatabase db = dm->conn();
    UnitScope scope;
    // A nested call only runs its work, inside the transaction the outer call opened.
    if (!scope.outermost()) return work();
    if (!dm->dialect().isSQLite()) {
        // Unlike RunInTransaction, a transaction that cannot be opened is an error here.
        if (!db.transaction()) throwFailure(db.lastError());
        try {
            work();
            scope.beforeCommit();
        } catch (...) {
            db.rollback();
            throw;
        }
        if (!db.commit()) {
            const QSqlError error = db.lastError();
            db.rollback();
            throwFailure(error);
        }
        scope.committed();
        return;
    }
    // SQLite: BEGIN IMMEDIATE takes the write lock at once (waiting up to the busy time-out).
    auto run = [&db](const char *sql) {
        QSqlQuery q(db);
        if (!q.exec(QString::fromLatin1(sql))) throw DbError(q.lastError());
    };
    run("BEGIN IMMEDIATE");
    try {
        work();
        scope.beforeCommit();
        // COMMIT runs inside the try, so a failed commit also leads to the rollback.
        run("COMMIT");
    } catch (...) {
        // The rollback's own result is ignored; the first exception goes on.
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    scope.committed();
}

void LockRoomRows(const QList<int> &rooms) {
    // SQLite's write transaction already locks the whole database; an empty list locks nothing.
    if (dm->dialect().isSQLite() || rooms.isEmpty()) return;
    QVariantList values;
    for (int room : rooms)
        values << room;
    // In the order of the rows, so that two desks locking overlapping rooms never wait on each other.
    RunQuery(QStringLiteral("select ID from roominfo where room in (") + Placeholders(values.size()) +
                 QStringLiteral(") order by ID for update"),
             values);
}

void LockTableForWriters(const char *table) {
    if (dm->dialect().isSQLite()) return;
    QSqlQuery q(dm->conn());  // not a statement the server prepares
    // Other writers and other locks of this mode wait until the transaction ends; readers go on.
    if (!q.exec(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(QString::fromLatin1(table))))
        throw DbError(q.lastError());
}

Tdm::Tdm() = default;

Tdm::~Tdm() {
    close();
    // Removes the shared connection from the registry only after close() has closed it.
    if (QSqlDatabase::contains(SharedConnection)) QSqlDatabase::removeDatabase(SharedConnection);
}

QSqlDatabase Tdm::conn() const {
    QSqlDatabase db = QSqlDatabase::database(SharedConnection, false);
    // A server connection is open as long as the server holds it; once the server dropped it (a
    // restart), the next use outside a unit of work opens it again. Inside a unit it stays closed:
    // the unit fails as a whole and is not carried on over a new connection.
    if (connected_ && !dialect_.isSQLite() && db.isValid() && !db.isOpen() && !InUnitOfWork()) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Makes at most one reconnect attempt every 2000 ms; a clock set back also allows a new
        // attempt.
        if (now - lastReconnectAttempt_ >= 2000 || now < lastReconnectAttempt_) {
            lastReconnectAttempt_ = now;
            db.close();  // lets go of the dropped connection before opening a new one
            // The result of the open is not checked; a connection that stays closed then shows up
            // through connectionLost.
            db.open();
        }
    }
    return db;
}

bool Tdm::connectionLost() const {
    // Never connected, or SQLite, is never lost: only a server connection found closed after
    // connectTo succeeded counts.
    if (!connected_ || dialect_.isSQLite() || !QSqlDatabase::contains(SharedConnection)) return false;
    const QSqlDatabase db = QSqlDatabase::database(SharedConnection, false);
    return !db.isOpen();
}

bool Tdm::isOpen() const {
    // Checks the registry first, so conn() only looks up a connection that was added.
    return QSqlDatabase::contains(SharedConnection) && conn().isOpen();
}

void Tdm::dropTableObjects() {
    // The models and the extra query hold the connection, so they go before it closes or is
    // replaced.
    otherQuery_.reset();
    for (auto *slot : {&operator_, &groups_, &roomType_, &roomState_, &commonDoor_, &building_, &groupInfo_,
                       &guestInRecord_, &makeCardRecord_}) {
        slot->reset();
    }
}

void Tdm::close() {
    // Cleared first, so the conn() call below does not try to reopen the connection.
    connected_ = false;
    dropTableObjects();
    if (!QSqlDatabase::contains(SharedConnection)) return;
    QSqlDatabase db = conn();
    // SQLite keeps the planner's statistics up to date itself when asked at close (a quick step:
    // it analyses only tables whose statistics are missing or out of date).
    if (db.isOpen() && dialect_.isSQLite()) QSqlQuery(db).exec(QStringLiteral("PRAGMA optimize"));
    // The registration stays; connectTo reuses it when the driver matches.
    db.close();
}

bool Tdm::connectTo(const DbConnectionSettings &settings, QString *error) {
    close();
    const Dialect wanted = settings.dialect();
    // A different driver needs a new registration under the same name.
    if (QSqlDatabase::contains(SharedConnection) && conn().driverName() != wanted.driverName()) {
        QSqlDatabase::removeDatabase(SharedConnection);
    }
    if (!QSqlDatabase::contains(SharedConnection)) QSqlDatabase::addDatabase(wanted.driverName(), SharedConnection);
    dialect_ = wanted;
    QSqlDatabase db = conn();
    // For SQLite, the database name is ignored and DbPath is used.
    if (!OpenConnection(db, settings, settings.DbName, error)) return false;
    // A lock database made by an earlier version is brought up to date before anything uses it.
    if (db.tables().contains(QStringLiteral("pardova_meta"), Qt::CaseInsensitive)) {
        const QString upgrade = UpgradeLockSchema(db, dialect_);
        // A non-empty text means the upgrade failed; the connection is closed, and connected_
        // stays false.
        if (!upgrade.isEmpty()) {
            if (error) *error = upgrade;
            db.close();
            return false;
        }
    }
    // Set only after a full success, so reconnects and connectionLost apply only to a working
    // setup.
    connected_ = true;
    return true;
}

QSqlQuery &Tdm::other_adoq() {
    // Built on first use on the current connection and dropped by close().
    if (!otherQuery_) otherQuery_ = std::make_unique<QSqlQuery>(conn());
    return *otherQuery_;
}

// Kinds 0, 1, 4 and 5 each list one column; any other kind, or a failed query, gives -1. The
// result is the 1-based position of the last item equal to current: items A, B with current B give
// 2, and no match gives -1.
int Tdm::GetDataTypeItems(int kind, QStringList &items, const QString &current) {
    QString sql;
    switch (kind) {
        case 0:
            sql = QStringLiteral("select ID from Operator");
            break;
        case 1:
            sql = QStringLiteral("select Title from RoomType");
            break;
        case 4:
            sql = QStringLiteral("select building_name from building");
            break;
        case 5:
            sql = QStringLiteral("select DISTINCT Floor from RoomInfo");
            break;
        default:
            return -1;
    }
    QSqlQuery q(conn());
    q.setForwardOnly(true);
    items.clear();
    if (!q.exec(sql)) return -1;
    int found = -1;
    while (q.next()) {
        items << q.value(0).toString();
        if (items.last() == current) found = static_cast<int>(items.size());
    }
    return found;
}

QSqlTableModel *Tdm::table(std::unique_ptr<QSqlTableModel> &slot, const char *name) {
    if (!slot) {
        // The models have no Qt parent; the slot owns each one until dropTableObjects resets it.
        slot = std::make_unique<QSqlTableModel>(nullptr, conn());
        slot->setTable(QString::fromLatin1(name));
        // Edits stay in the model until SubmitTable writes them in one transaction.
        slot->setEditStrategy(QSqlTableModel::OnManualSubmit);
    }
    return slot.get();
}

CheckedTableModel *Tdm::checkedTable(std::unique_ptr<QSqlTableModel> &slot, const char *name, const char *logKey) {
    if (!slot) {
        auto model = std::make_unique<CheckedTableModel>(nullptr, conn());
        model->setTable(QString::fromLatin1(name));
        model->setEditStrategy(QSqlTableModel::OnManualSubmit);
        model->setLogKey(QString::fromLatin1(logKey));
        slot = std::move(model);
    }
    // The cast relies on the slot having been filled by this function.
    return static_cast<CheckedTableModel *>(slot.get());
}

QSqlTableModel *Tdm::Operator_ado() {
    return table(operator_, "operator");
}
QSqlTableModel *Tdm::Groups_ado() {
    return table(groups_, "groups");
}
QSqlTableModel *Tdm::RoomState_ado() {
    return table(roomState_, "roomstatetype");
}
QSqlTableModel *Tdm::CommonDoor_ado() {
    return table(commonDoor_, "commondoor");
}
CheckedTableModel *Tdm::Building_Adot() {
    return checkedTable(building_, "building", "building_id");
}
CheckedTableModel *Tdm::GroupInfo_Adot() {
    return checkedTable(groupInfo_, "group_info", "group_id");
}
QSqlTableModel *Tdm::GuestInRecord_ado() {
    return table(guestInRecord_, "guestinrecord");
}
QSqlTableModel *Tdm::MakeCardRecord_ado() {
    return table(makeCardRecord_, "makecardrecord");
}

RoomTypeTableModel *Tdm::RoomType_ado() {
    if (!roomType_) {
        auto model = std::make_unique<RoomTypeTableModel>(nullptr, conn());
        model->setTable(QStringLiteral("roomtype"));
        model->setEditStrategy(QSqlTableModel::OnManualSubmit);
        // Room types are logged by ID, with room 0, since roomNumber stays false.
        model->setLogKey(QStringLiteral("ID"));
        roomType_ = std::move(model);
    }
    return static_cast<RoomTypeTableModel *>(roomType_.get());
}

}  // namespace pardova
