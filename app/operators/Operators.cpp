#include "app/operators/Operators.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <initializer_list>
#include <vector>

#include "app/core/Database.h"
#include "app/core/LockDb.h"
#include "app/core/Password.h"
#include "app/core/Settings.h"
#include "app/operators/Rights.h"

namespace pardova {

namespace {

QString errorText(const QSqlError &e) {
    const QString text = e.text().trimmed();
    return text.isEmpty() ? e.databaseText() : text;
}

// One prepared statement with its values bound in order; false with the database's text.
bool run(QSqlQuery &q, const QString &sql, std::initializer_list<QVariant> values, QString *error) {
    if (!q.prepare(sql)) {
        if (error) *error = errorText(q.lastError());
        return false;
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        if (error) *error = errorText(q.lastError());
        return false;
    }
    return true;
}

QString idEquals() {
    return dm->dialect().textEquals(QStringLiteral("ID"));
}

// The keys of a table in their order.
bool keysOf(const QString &sql, std::vector<QVariant> &keys, QString *error) {
    QSqlQuery q(dm->conn());
    q.setForwardOnly(true);
    if (!run(q, sql, {}, error)) return false;
    keys.clear();
    while (q.next())
        keys.push_back(q.value(0));
    return true;
}

// Row i of the table (by its key) takes message (offset + i); rows without a message keep
// their title. With a placeholder, the rows that change first take a text of their own (the
// group number, or the key) so that no two rows share a title on the way.
enum class Placeholder { None, Number, Key };

bool refreshTable(QSqlQuery &q, const QString &selectKeys, const QString &update, int offset,
                  const std::function<QString(int)> &message, Placeholder placeholder, QString *error) {
    std::vector<QVariant> keys;
    if (!keysOf(selectKeys, keys, error)) return false;
    std::vector<std::pair<QVariant, QString>> changes;
    for (size_t i = 0; i < keys.size(); ++i) {
        const int n = offset + static_cast<int>(i);
        const QString title = n <= 255 ? message(n) : QString();
        if (!title.isEmpty()) changes.emplace_back(keys[i], title);
    }
    if (placeholder != Placeholder::None) {
        for (size_t i = 0; i < changes.size(); ++i) {
            const QString interim = placeholder == Placeholder::Number ? QString::number(static_cast<int>(i) + 1)
                                                                       : changes[i].first.toString();
            if (!run(q, update, {interim, changes[i].first}, error)) return false;
        }
    }
    for (const auto &[key, title] : changes)
        if (!run(q, update, {title, key}, error)) return false;
    return true;
}

bool mayManageOperators() {
    return CurrentRights().operatormanage;
}

// Another operator (not `except`) with this ID, letter case aside.
bool idTaken(const QString &id, const QString &except, bool *taken, QString *error) {
    QSqlQuery q(dm->conn());
    if (!run(q, QStringLiteral("select ID from operator where ") + idEquals(), {id}, error)) return false;
    *taken = false;
    while (q.next())
        if (except.isNull() || q.value(0).toString() != except) *taken = true;
    return true;
}

struct StoredOperator {
    OperatorRecord record;
    QString hash;
};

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
        s.record.branch = q.value(2).toString();
        s.record.staffer = q.value(3).toString();
        s.record.groupId = q.value(4).toInt();
        s.record.theTime = q.value(5).toDateTime();
        if (!found || s.record.id == id) found = s;
    }
    return found;
}

OperatorResult fail(OperatorError e, const QString &detail = {}) {
    return {e, detail};
}

OperatorResult affectedOne(const QSqlQuery &q) {
    return q.numRowsAffected() == 1 ? OperatorResult{} : fail(OperatorError::NotFound);
}

}  // namespace

bool IsSystemOperator(const QString &id) {
    return id.compare(QString::fromUtf16(kSystemOperatorId), Qt::CaseInsensitive) == 0;
}

LogonOutcome CheckLogon(const QString &id, const QString &password) {
    LogonOutcome out;
    if (!dm || !dm->isOpen()) {
        out.result = LogonResult::DatabaseError;
        out.error = QStringLiteral("The lock database is not connected.");
        return out;
    }
    QSqlQuery q(dm->conn());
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
    out.result = LogonResult::Refused;
    return out;
}

LogonOutcome Logon(const QString &id, const QString &password) {
    LogonOutcome out = CheckLogon(id, password);
    if (out.result == LogonResult::LoggedOn) {
        LockSystemInfo.OperatorID = out.operatorId;
        LockSystemInfo.OperatorGroupID = out.groupId;
    }
    return out;
}

bool HasSeedPassword(const QString &operatorId) {
    if (!IsSystemOperator(operatorId) || !dm || !dm->isOpen()) return false;
    QString error;
    const auto stored = findStored(operatorId, &error);
    return stored && VerifyPassword(InitialSeedPassword(), stored->hash);
}

bool RefreshTitles(const std::function<QString(int)> &message, bool roomTypes, QString *error) {
    if (!dm || !dm->isOpen()) {
        if (error) *error = QStringLiteral("The lock database is not connected.");
        return false;
    }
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
    if (ok && !db.commit()) {
        if (error) *error = errorText(db.lastError());
        ok = false;
    }
    if (!ok) db.rollback();
    return ok;
}

std::optional<OperatorRecord> FindOperator(const QString &id) {
    if (!dm || !dm->isOpen()) return std::nullopt;
    QString error;
    const auto stored = findStored(id, &error);
    if (!stored) return std::nullopt;
    return stored->record;
}

OperatorResult AddOperator(const OperatorRecord &record, const QString &password) {
    if (!mayManageOperators()) return fail(OperatorError::NoRight);
    const QString id = record.id.trimmed();
    if (id.isEmpty()) return fail(OperatorError::IdRequired);
    if (password.trimmed().isEmpty()) return fail(OperatorError::PasswordRequired);
    QString error;
    bool taken = false;
    if (!idTaken(id, QString(), &taken, &error)) return fail(OperatorError::DatabaseError, error);
    if (taken) return fail(OperatorError::DuplicateId);
    const QString hash = HashPassword(password);
    if (hash.isEmpty()) return fail(OperatorError::HashFailed);
    QSqlQuery q(dm->conn());
    if (!run(q,
             QStringLiteral(
                 "insert into operator (ID, pass, branch, staffer, groupid, thetime) values (?, ?, ?, ?, ?, ?)"),
             {id, hash, record.branch, record.staffer, record.groupId, QDateTime::currentDateTime()}, &error))
        return fail(OperatorError::DatabaseError, error);
    return {};
}

OperatorResult UpdateOperator(const QString &id, const OperatorRecord &record, const QString &newPassword) {
    if (!mayManageOperators()) return fail(OperatorError::NoRight);
    if (!newPassword.isEmpty() && newPassword.trimmed().isEmpty()) return fail(OperatorError::PasswordRequired);
    QString error;
    const auto stored = findStored(id, &error);
    if (!stored) return fail(error.isEmpty() ? OperatorError::NotFound : OperatorError::DatabaseError, error);
    const QString oldId = stored->record.id;
    const QString newId = record.id.trimmed();
    if (IsSystemOperator(oldId) && (newId != oldId || record.groupId != stored->record.groupId))
        return fail(OperatorError::SystemProtected);
    if (newId.isEmpty()) return fail(OperatorError::IdRequired);
    if (newId != oldId) {
        bool taken = false;
        if (!idTaken(newId, oldId, &taken, &error)) return fail(OperatorError::DatabaseError, error);
        if (taken) return fail(OperatorError::DuplicateId);
    }
    QSqlQuery q(dm->conn());
    bool ok;
    if (newPassword.isEmpty()) {
        ok = run(q, QStringLiteral("update operator set ID = ?, branch = ?, staffer = ?, groupid = ? where ID = ?"),
                 {newId, record.branch, record.staffer, record.groupId, oldId}, &error);
    } else {
        const QString hash = HashPassword(newPassword);
        if (hash.isEmpty()) return fail(OperatorError::HashFailed);
        ok = run(
            q,
            QStringLiteral("update operator set ID = ?, pass = ?, branch = ?, staffer = ?, groupid = ? where ID = ?"),
            {newId, hash, record.branch, record.staffer, record.groupId, oldId}, &error);
    }
    if (!ok) return fail(OperatorError::DatabaseError, error);
    return affectedOne(q);
}

OperatorResult DeleteOperator(const QString &id) {
    if (!mayManageOperators()) return fail(OperatorError::NoRight);
    QString error;
    const auto stored = findStored(id, &error);
    if (!stored) return fail(error.isEmpty() ? OperatorError::NotFound : OperatorError::DatabaseError, error);
    if (IsSystemOperator(stored->record.id)) return fail(OperatorError::SystemProtected);
    QSqlQuery q(dm->conn());
    if (!run(q, QStringLiteral("delete from operator where ID = ?"), {stored->record.id}, &error))
        return fail(OperatorError::DatabaseError, error);
    return affectedOne(q);
}

PasswordChange ChangePassword(const QString &operatorId, const QString &oldPassword, const QString &newPassword,
                              const QString &repeatedPassword, QString *error) {
    const QString oldText = oldPassword.trimmed();
    const QString newText = newPassword.trimmed();
    const QString repeated = repeatedPassword.trimmed();
    if (newText.isEmpty()) return PasswordChange::Empty;
    if (newText != repeated) return PasswordChange::Mismatch;
    if (!dm || !dm->isOpen()) {
        if (error) *error = QStringLiteral("The lock database is not connected.");
        return PasswordChange::Failed;
    }
    QString dbError;
    const auto stored = findStored(operatorId, &dbError);
    if (!stored) {
        if (dbError.isEmpty()) return PasswordChange::WrongOldPassword;
        if (error) *error = dbError;
        return PasswordChange::Failed;
    }
    if (!VerifyPassword(oldText, stored->hash)) return PasswordChange::WrongOldPassword;
    if (IsSystemOperator(stored->record.id) && repeated == InitialSeedPassword()) return PasswordChange::SeedPassword;
    const QString hash = HashPassword(repeated);
    if (hash.isEmpty()) {
        if (error) *error = QStringLiteral("The password cannot be hashed.");
        return PasswordChange::Failed;
    }
    QSqlQuery q(dm->conn());
    if (!run(q, QStringLiteral("update operator set pass = ? where ID = ?"), {hash, stored->record.id}, &dbError)) {
        if (error) *error = dbError;
        return PasswordChange::Failed;
    }
    if (q.numRowsAffected() != 1) {
        if (error) *error = QStringLiteral("The operator's row was not changed.");
        return PasswordChange::Failed;
    }
    return PasswordChange::Changed;
}

QSqlQuery OperatorListQuery() {
    QSqlQuery q = RunQuery(QStringLiteral("select branch, ID, staffer, thetime from operator order by ID"));
    return q;
}

QList<OperatorGroup> OperatorGroups() {
    QList<OperatorGroup> groups;
    QSqlQuery q = RunQuery(QStringLiteral("select ID, groupname from groups order by ID"));
    while (q.next())
        groups.append({q.value(0).toInt(), q.value(1).toString()});
    return groups;
}

}  // namespace pardova
