/*
 * Implements logon, title refresh, operator maintenance and own-password change on the shared
 * connection dm. Local helpers do the shared work. run prepares a statement and binds its values
 * in order. findStored and idTaken match IDs through the dialect's text comparison. rowAsRead and
 * storeChecked store an update or delete only while the row is still as read, and write the
 * operator-log row in the same transaction. Results come back as enums with the database's text;
 * AddOperator and storeChecked turn a DbError into DatabaseError, while OperatorListQuery and
 * OperatorGroups let it pass.
 */
#include "app/operators/Operators.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <initializer_list>
#include <vector>

#include "app/core/Database.h"
#include "app/core/LockDb.h"
#include "app/core/OperatorLog.h"
#include "app/core/Password.h"
#include "app/core/Settings.h"
#include "app/operators/Rights.h"

namespace pardova {

namespace {

QString errorText(const QSqlError &e) {
    const QString text = e.text().trimmed();
    // Prefers the driver's text; when that is blank, the database's own text is used.
    return text.isEmpty() ? e.databaseText() : text;
}

// One prepared statement with its values bound in order; false with the database's text.
bool run(QSqlQuery &q, const QString &sql, std::initializer_list<QVariant> values, QString *error) {
    // The reason is written only when an error pointer was given; a caller passing nullptr gets
    // just false.
    if (!q.prepare(sql)) {
        if (error) *error = errorText(q.lastError());
        return false;
    }
    // addBindValue binds by position, so values must follow the order of the ? marks in sql.
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        if (error) *error = errorText(q.lastError());
        return false;
    }
    return true;
}

QString idEquals() {
    // Every lookup of an operator ID goes through this dialect condition.
    return dm->dialect().textEquals(QStringLiteral("ID"));
}

// The keys of a table in their order.
bool keysOf(const QString &sql, std::vector<QVariant> &keys, QString *error) {
    QSqlQuery q(dm->conn());
    // The keys are read once in order, so a forward-only cursor is enough.
    q.setForwardOnly(true);
    if (!run(q, sql, {}, error)) return false;
    // keys is cleared only after the statement succeeded.
    keys.clear();
    while (q.next())
        keys.push_back(q.value(0));
    return true;
}

// Row i of the table (by its key) takes message (offset + i); rows without a message keep
// their title. With a placeholder, the rows that change first take a text of their own (the
// group number, or the key) so that no two rows share a title on the way.
enum class Placeholder { None, Number, Key };

// Collects every (key, title) pair before writing anything. With keys 7 and 9 and offset 39, key 7
// takes message(39) and key 9 takes message(40).
bool refreshTable(QSqlQuery &q, const QString &selectKeys, const QString &update, int offset,
                  const std::function<QString(int)> &message, Placeholder placeholder, QString *error) {
    std::vector<QVariant> keys;
    if (!keysOf(selectKeys, keys, error)) return false;
    std::vector<std::pair<QVariant, QString>> changes;
    for (size_t i = 0; i < keys.size(); ++i) {
        const int n = offset + static_cast<int>(i);
        // Numbers above 255 are never passed to message; those rows keep their titles.
        const QString title = n <= 255 ? message(n) : QString();
        if (!title.isEmpty()) changes.emplace_back(keys[i], title);
    }
    // With unique titles, swapping two rows directly would collide on the first update. Rows A="x"
    // and B="y" becoming "y" and "x" first become "1" and "2" (Number) or their keys (Key), and
    // only then take "y" and "x".
    if (placeholder != Placeholder::None) {
        for (size_t i = 0; i < changes.size(); ++i) {
            const QString interim = placeholder == Placeholder::Number ? QString::number(static_cast<int>(i) + 1)
                                                                       : changes[i].first.toString();
            if (!run(q, update, {interim, changes[i].first}, error)) return false;
        }
    }
    // Any failing update returns false at once; the caller's transaction then undoes the earlier
    // writes.
    for (const auto &[key, title] : changes)
        if (!run(q, update, {title, key}, error)) return false;
    return true;
}

bool mayManageOperators() {
    // The rights check runs against the logged-on operator's group, before any other check in the
    // calls that use it.
    return CurrentRights().operatormanage;
}

// Another operator (not `except`) with this ID, letter case aside.
bool idTaken(const QString &id, const QString &except, bool *taken, QString *error) {
    QSqlQuery q(dm->conn());
    if (!run(q, QStringLiteral("select ID from operator where ") + idEquals(), {id}, error)) return false;
    *taken = false;
    // Every case-insensitive match counts except the row whose ID equals except exactly, and a
    // null except counts all rows. Renaming "anna" to "Anna" finds only the row "anna" itself, so
    // the new ID is not taken.
    while (q.next())
        if (except.isNull() || q.value(0).toString() != except) *taken = true;
    return true;
}

// The record together with its hash. The hash is used only by the password checks; FindOperator
// hands out the record alone.
struct StoredOperator {
    OperatorRecord record;
    QString hash;
};

// A text column as read: a null string for NULL, an empty one (not null) for an empty text, so
// that the row can be matched as read again.
QString textAsRead(const QVariant &value) {
    if (value.isNull()) return {};
    const QString text = value.toString();
    // The empty literal keeps an empty column distinct from NULL even if toString yields a null
    // string.
    return text.isNull() ? QStringLiteral("") : text;
}

// The operator's row as the window read it, by the columns it holds (not the hash, which it never
// reads).
QSqlRecord rowAsRead(const OperatorRecord &r) {
    QSqlRecord row;
    auto add = [&row](const char *name, QMetaType type, const QVariant &value) {
        QSqlField field(QString::fromLatin1(name), type);
        field.setValue(value);
        row.append(field);
    };
    // A null string becomes a null QVariant, mirroring textAsRead, so a NULL column read as a null
    // string goes back as NULL.
    auto text = [](const QString &t) { return t.isNull() ? QVariant() : QVariant(t); };
    add("ID", QMetaType(QMetaType::QString), r.id);
    add("branch", QMetaType(QMetaType::QString), text(r.branch));
    add("staffer", QMetaType(QMetaType::QString), text(r.staffer));
    add("groupid", QMetaType(QMetaType::Int), r.groupId);
    // An invalid time stands for a NULL thetime.
    add("thetime", QMetaType(QMetaType::QDateTime), r.theTime.isValid() ? QVariant(r.theTime) : QVariant());
    return row;
}

// The operator with this ID, letter case aside; the exact match first when the server holds
// several spellings.
std::optional<StoredOperator> findStored(const QString &id, QString *error) {
    QSqlQuery q(dm->conn());
    if (!run(q, QStringLiteral("select ID, pass, branch, staffer, groupid, thetime from operator where ") + idEquals(),
             {id}, error))
        return std::nullopt;
    std::optional<StoredOperator> found;
    while (q.next()) {
        StoredOperator s;
        s.record.id = q.value(0).toString();
        s.hash = q.value(1).toString();
        s.record.branch = textAsRead(q.value(2));
        s.record.staffer = textAsRead(q.value(3));
        s.record.groupId = q.value(4).toInt();
        s.record.theTime = DateTimeValue(q.value(5));
        // The first row is kept until one matches the ID exactly. Searching "anna" against rows
        // "ANNA" and "anna" gives "anna" in either order.
        if (!found || s.record.id == id) found = s;
    }
    return found;
}

OperatorResult fail(OperatorError e, const QString &detail = {}) {
    return {e, detail};
}

// The statement that was to change or delete the operator as read changed nothing: another desk
// deleted it (NotFound) or changed it (ChangedElsewhere, with the columns).
OperatorResult changedElsewhere(const QSqlRecord &asRead) {
    // Only the ID forms the key for ChangedSinceRead. When it returns nothing, the row is reported
    // as NotFound.
    QSqlRecord key;
    key.append(asRead.field(QStringLiteral("ID")));
    const std::optional<QStringList> changed = ChangedSinceRead(QStringLiteral("operator"), key, asRead);
    if (!changed) return fail(OperatorError::NotFound);
    // detail joins the changed column names, e.g. "branch, staffer".
    OperatorResult result = fail(OperatorError::ChangedElsewhere, changed->join(QStringLiteral(", ")));
    result.changedColumns = *changed;
    return result;
}

void logChange(const QString &id, const char *what) {
    LogOperatorAction(LogAction::MasterData, 0, {}, QStringLiteral("operator %1 %2").arg(id, QLatin1StringView(what)));
}

// Runs an update or delete whose WHERE holds the row as read, with its log row, in one unit: no
// row changed means another desk changed or deleted it first.
OperatorResult storeChecked(const QString &sql, const QVariantList &values, const QSqlRecord &read, const QString &id,
                            const char *what) {
    OperatorResult result;
    try {
        RunInTransaction([&] {
            // No affected row means the as-read condition matched nothing. The log row is then
            // skipped, and result carries NotFound or ChangedElsewhere.
            if (RunQuery(sql, values).numRowsAffected() == 0) {
                result = changedElsewhere(read);
                return;
            }
            logChange(id, what);
        });
    } catch (const DbError &e) {
        // A DbError from the statement or the log write becomes DatabaseError with its message.
        return fail(OperatorError::DatabaseError, e.message());
    }
    return result;
}

}  // namespace

bool IsSystemOperator(const QString &id) {
    // Compares the whole ID without regard to case, so "system" and "System" both count.
    return id.compare(QString::fromUtf16(kSystemOperatorId), Qt::CaseInsensitive) == 0;
}

LogonOutcome CheckLogon(const QString &id, const QString &password) {
    LogonOutcome out;
    // Without an open connection, CheckLogon reports DatabaseError rather than Refused.
    if (!dm || !dm->isOpen()) {
        out.result = LogonResult::DatabaseError;
        out.error = QStringLiteral("The lock database is not connected.");
        return out;
    }
    QSqlQuery q(dm->conn());
    // Every row whose ID matches, case aside, is tried in turn. The first whose hash verifies
    // wins, and the ID as stored is returned.
    if (!run(q, QStringLiteral("select ID, pass, groupid from operator where ") + idEquals(), {id}, &out.error)) {
        out.result = LogonResult::DatabaseError;
        return out;
    }
    while (q.next()) {
        if (!VerifyPassword(password, q.value(1).toString())) continue;
        out.result = LogonResult::LoggedOn;
        out.operatorId = q.value(0).toString();
        out.groupId = q.value(2).toInt();
        return out;
    }
    // Both a missing operator and a wrong password give Refused, with nothing that tells them
    // apart.
    out.result = LogonResult::Refused;
    return out;
}

LogonOutcome Logon(const QString &id, const QString &password) {
    LogonOutcome out = CheckLogon(id, password);
    if (out.result == LogonResult::LoggedOn) {
        // LockSystemInfo changes only on success; a DatabaseError leaves it as it was and logs
        // nothing.
        LockSystemInfo.OperatorID = out.operatorId;
        LockSystemInfo.OperatorGroupID = out.groupId;
        TryLogOperatorAction(out.operatorId, LogAction::Logon);
    } else if (out.result == LogonResult::Refused) {
        // The ID as typed, never the password.
        TryLogOperatorAction(id, LogAction::LogonFailed);
    }
    return out;
}

void Logoff() {
    // With nobody logged on, no log row is written.
    if (LockSystemInfo.OperatorID.isEmpty()) return;
    TryLogOperatorAction(LockSystemInfo.OperatorID, LogAction::Logoff);
}

bool HasSeedPassword(const QString &operatorId) {
    if (!IsSystemOperator(operatorId) || !dm || !dm->isOpen()) return false;
    QString error;
    const auto stored = findStored(operatorId, &error);
    // A read error leaves stored empty and gives false; the error text is dropped.
    return stored && VerifyPassword(InitialSeedPassword(), stored->hash);
}

bool RefreshTitles(const std::function<QString(int)> &message, bool roomTypes, QString *error) {
    if (!dm || !dm->isOpen()) {
        if (error) *error = QStringLiteral("The lock database is not connected.");
        return false;
    }
    // All five tables share one transaction. The && chain below stops at the first failure, and
    // the rollback undoes what earlier tables wrote.
    QSqlDatabase db = dm->conn();
    if (!db.transaction()) {
        if (error) *error = errorText(db.lastError());
        return false;
    }
    // The statement outlives the transaction: on the server, a failed statement can only be
    // released once the transaction has been rolled back.
    QSqlQuery q(db);
    // Card-type titles are unique: the rows pass through their own numbers on the way.
    bool ok = refreshTable(q, QStringLiteral("select ID from cardtype order by ID"),
                           QStringLiteral("update cardtype set c_title = ? where ID = ?"), 3, message, Placeholder::Key,
                           error) &&
              refreshTable(q, QStringLiteral("select keyid from keykindtable order by keyid"),
                           QStringLiteral("update keykindtable set keykind = ? where keyid = ?"), 18, message,
                           Placeholder::None, error) &&
              refreshTable(q, QStringLiteral("select ID from roomstatetype order by ID"),
                           QStringLiteral("update roomstatetype set state_title = ? where ID = ?"), 28, message,
                           Placeholder::None, error) &&
              (!roomTypes || refreshTable(q, QStringLiteral("select ID from roomtype order by ID"),
                                          QStringLiteral("update roomtype set title = ? where ID = ?"), 34, message,
                                          Placeholder::None, error)) &&
              refreshTable(q, QStringLiteral("select ID from groups order by ID"),
                           QStringLiteral("update groups set groupname = ? where ID = ?"), 39, message,
                           Placeholder::Number, error);
    // A failed commit also counts as failure, so the rollback below still runs.
    if (ok && !db.commit()) {
        if (error) *error = errorText(db.lastError());
        ok = false;
    }
    // On success, a rollback is never reached.
    if (!ok) db.rollback();
    return ok;
}

std::optional<OperatorRecord> FindOperator(const QString &id) {
    if (!dm || !dm->isOpen()) return std::nullopt;
    QString error;
    // A read error and a missing operator both give nothing.
    const auto stored = findStored(id, &error);
    if (!stored) return std::nullopt;
    return stored->record;
}

OperatorResult AddOperator(const OperatorRecord &record, const QString &password) {
    if (!mayManageOperators()) return fail(OperatorError::NoRight);
    // The ID is stored trimmed. The password is only checked for blanks and is hashed as typed.
    const QString id = record.id.trimmed();
    if (id.isEmpty()) return fail(OperatorError::IdRequired);
    if (password.trimmed().isEmpty()) return fail(OperatorError::PasswordRequired);
    QString error;
    bool taken = false;
    // The duplicate check ignores case and runs before the costly hashing.
    if (!idTaken(id, QString(), &taken, &error)) return fail(OperatorError::DatabaseError, error);
    if (taken) return fail(OperatorError::DuplicateId);
    const QString hash = HashPassword(password);
    if (hash.isEmpty()) return fail(OperatorError::HashFailed);
    try {
        // The row and its log entry commit together, and thetime is set to the current time.
        RunInTransaction([&] {
            RunQuery(
                QStringLiteral(
                    "insert into operator (ID, pass, branch, staffer, groupid, thetime) values (?, ?, ?, ?, ?, ?)"),
                {id, hash, record.branch, record.staffer, record.groupId, QDateTime::currentDateTime()});
            logChange(id, "added");
        });
    } catch (const DbError &e) {
        return fail(OperatorError::DatabaseError, e.message());
    }
    // A default result has error None, so ok() is true.
    return {};
}

OperatorResult UpdateOperator(const OperatorRecord &asRead, const OperatorRecord &record, const QString &newPassword) {
    if (!mayManageOperators()) return fail(OperatorError::NoRight);
    // An empty newPassword keeps the stored hash.
    if (!newPassword.isEmpty() && newPassword.trimmed().isEmpty()) return fail(OperatorError::PasswordRequired);
    const QString oldId = asRead.id;
    const QString newId = record.id.trimmed();
    // SYSTEM may still change its branch, staffer and password.
    if (IsSystemOperator(oldId) && (newId != oldId || record.groupId != asRead.groupId))
        return fail(OperatorError::SystemProtected);
    if (newId.isEmpty()) return fail(OperatorError::IdRequired);
    QString error;
    // The duplicate query runs only when the ID text changes; a case-only rename skips its own
    // row.
    if (newId != oldId) {
        bool taken = false;
        if (!idTaken(newId, oldId, &taken, &error)) return fail(OperatorError::DatabaseError, error);
        if (taken) return fail(OperatorError::DuplicateId);
    }
    QString sql = QStringLiteral("update operator set ID = ?, branch = ?, staffer = ?, groupid = ?");
    QVariantList values = {newId, record.branch, record.staffer, record.groupId};
    // The hash column is added to the SET only for a new password.
    if (!newPassword.isEmpty()) {
        const QString hash = HashPassword(newPassword);
        if (hash.isEmpty()) return fail(OperatorError::HashFailed);
        sql += QStringLiteral(", pass = ?");
        values << hash;
    }
    const QSqlRecord read = rowAsRead(asRead);
    // The condition's own values are added to values after the SET values, matching the order of
    // the ? marks in the statement.
    sql += QStringLiteral(" where ") + RowAsReadCondition(read, values);
    // The log row names the new ID.
    return storeChecked(sql, values, read, newId, "changed");
}

OperatorResult DeleteOperator(const OperatorRecord &asRead) {
    if (!mayManageOperators()) return fail(OperatorError::NoRight);
    // SYSTEM is refused before any statement runs.
    if (IsSystemOperator(asRead.id)) return fail(OperatorError::SystemProtected);
    const QSqlRecord read = rowAsRead(asRead);
    QVariantList values;
    const QString sql = QStringLiteral("delete from operator where ") + RowAsReadCondition(read, values);
    return storeChecked(sql, values, read, asRead.id, "deleted");
}

PasswordChange ChangePassword(const QString &operatorId, const QString &oldPassword, const QString &newPassword,
                              const QString &repeatedPassword, QString *error) {
    const QString oldText = oldPassword.trimmed();
    const QString newText = newPassword.trimmed();
    const QString repeated = repeatedPassword.trimmed();
    // Empty and mismatch are decided before the database is touched.
    if (newText.isEmpty()) return PasswordChange::Empty;
    if (newText != repeated) return PasswordChange::Mismatch;
    if (!dm || !dm->isOpen()) {
        if (error) *error = QStringLiteral("The lock database is not connected.");
        return PasswordChange::Failed;
    }
    QString dbError;
    const auto stored = findStored(operatorId, &dbError);
    if (!stored) {
        // No operator under this ID, without a read error, is reported as WrongOldPassword rather
        // than as a separate case.
        if (dbError.isEmpty()) return PasswordChange::WrongOldPassword;
        if (error) *error = dbError;
        return PasswordChange::Failed;
    }
    // The old password is compared trimmed, like the new ones.
    if (!VerifyPassword(oldText, stored->hash)) return PasswordChange::WrongOldPassword;
    // repeated equals newText here, so either of them could be compared.
    if (IsSystemOperator(stored->record.id) && repeated == InitialSeedPassword()) return PasswordChange::SeedPassword;
    // Unlike AddOperator, the stored hash comes from the trimmed text.
    const QString hash = HashPassword(repeated);
    if (hash.isEmpty()) {
        if (error) *error = QStringLiteral("The password cannot be hashed.");
        return PasswordChange::Failed;
    }
    // Only over the password as read: one that another desk changed meanwhile is not overwritten
    // (the old password typed is no longer the operator's), whichever desk wrote first.
    QSqlQuery q(dm->conn());
    if (!run(q, QStringLiteral("update operator set pass = ? where ID = ? and pass = ?"),
             {hash, stored->record.id, stored->hash}, &dbError)) {
        if (error) *error = dbError;
        return PasswordChange::Failed;
    }
    // Zero rows means the hash changed between the read and this write, so WrongOldPassword.
    return q.numRowsAffected() == 1 ? PasswordChange::Changed : PasswordChange::WrongOldPassword;
}

QSqlQuery OperatorListQuery() {
    // Rows come back in ID order, in the column order the operators window lists them.
    QSqlQuery q = RunQuery(QStringLiteral("select branch, ID, staffer, thetime from operator order by ID"));
    return q;
}

QList<OperatorGroup> OperatorGroups() {
    QList<OperatorGroup> groups;
    QSqlQuery q = RunQuery(QStringLiteral("select ID, groupname from groups order by ID"));
    // Each row gives one group with its ID and name, in ID order.
    while (q.next())
        groups.append({q.value(0).toInt(), q.value(1).toString()});
    return groups;
}

}  // namespace pardova
