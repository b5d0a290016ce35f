// Operators: the logon check, the language-dependent titles the logon window refreshes, adding,
// editing and deleting operators, and changing one's own password.
//
// Passwords are stored as Argon2id hashes (core/Password.h) and compared exactly, letter case
// included; operator IDs compare without regard to letter case, as everywhere in the database.
// The seed operator "SYSTEM" keeps its ID and its group and cannot be deleted: whatever a window
// enables, these functions refuse it. No password is empty or blanks only. SYSTEM's seed password
// ([Security] InitialPassword) is the same in every installation: the logon asks for a new one
// while SYSTEM still has it, and no change sets it again.
#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace pardova {

inline constexpr char16_t kSystemOperatorId[] = u"SYSTEM";

// True for the seed operator's ID, in any letter case.
bool IsSystemOperator(const QString &id);

// ---- Logon ----

enum class LogonResult { LoggedOn, Refused, DatabaseError };

struct LogonOutcome {
    LogonResult result = LogonResult::Refused;
    QString operatorId;  // the ID as stored
    int groupId = 0;
    QString error;  // the database's text for DatabaseError
};

// Looks for the operator with this ID whose stored hash matches the password. Nothing changes.
LogonOutcome CheckLogon(const QString &id, const QString &password);

// CheckLogon; on success LockSystemInfo names the operator (OperatorID, OperatorGroupID).
LogonOutcome Logon(const QString &id, const QString &password);
// The logged-on operator leaves (another logs on, or the program ends): the operator log's row.
void Logoff();

// True while the operator is SYSTEM and still logs on with the seed password; false for every
// other operator, and when the operator's row cannot be read.
bool HasSeedPassword(const QString &operatorId);

// ---- Titles ----

// Writes the titles of card types, key kinds, room states, operator groups and (when roomTypes
// is true, i.e. the lock database was created in this run) the seed room types from the logon
// window's message list: row i of each table, in the order of its key, takes message (offset + i)
// (3, 18, 28, 39; room types 34). A message that is missing or empty leaves the row's title as it
// is: an empty title is refused by the card-type and group columns. Everything is written in one
// transaction; on a failure (two card types given the same title, say) nothing changes and the
// database's text comes back in `error`.
bool RefreshTitles(const std::function<QString(int)> &message, bool roomTypes, QString *error = nullptr);

// ---- Operators ----

struct OperatorRecord {
    QString id;
    QString branch;
    QString staffer;
    int groupId = 0;
    QDateTime theTime;  // registration time; set by AddOperator
};

enum class OperatorError {
    None,
    SystemProtected,   // the seed operator's ID or group changed, or its deletion
    IdRequired,        // an empty ID
    PasswordRequired,  // a new operator without a password, or a new password of blanks only
    DuplicateId,       // another operator has this ID (letter case aside)
    NotFound,          // no operator with the ID that was to be changed or deleted (another desk deleted it)
    ChangedElsewhere,  // another desk changed the operator since it was read: nothing was stored
    NoRight,           // the logged-on operator's group lacks the operatormanage right
    HashFailed,
    DatabaseError,
};

struct OperatorResult {
    OperatorError error = OperatorError::None;
    QString detail;  // the database's text for DatabaseError; the changed columns for ChangedElsewhere
    // ChangedElsewhere: the columns another desk changed ("ID", "branch", "staffer", "groupid", "thetime").
    QStringList changedColumns;
    bool ok() const { return error == OperatorError::None; }
};

// The operators window's list, by ID: branch, ID, staffer, registration time. Throws DbError.
QSqlQuery OperatorListQuery();
// The operator groups, by ID. Throws DbError.
struct OperatorGroup {
    int id;
    QString name;
};
QList<OperatorGroup> OperatorGroups();

// The operator's row without its password hash; nothing when there is no such operator.
std::optional<OperatorRecord> FindOperator(const QString &id);

// Adding, changing and deleting an operator each write one row of the operator log ("operator Anna
// changed") in the transaction of the change.
//
// A new operator with this password (required, not blanks only), registered now.
OperatorResult AddOperator(const OperatorRecord &record, const QString &password);
// Changes the operator as it was read (`asRead`, from FindOperator) to `record`; an empty
// newPassword keeps the current one, one of blanks only is refused. The change and the deletion
// are stored only while the row is still as read: an operator another desk changed since is
// refused with ChangedElsewhere (the changed columns), one it deleted with NotFound.
OperatorResult UpdateOperator(const OperatorRecord &asRead, const OperatorRecord &record, const QString &newPassword);
OperatorResult DeleteOperator(const OperatorRecord &asRead);

// ---- Own password ----

enum class PasswordChange {
    Changed,
    Empty,  // the new password is empty (once trimmed)
    Mismatch,
    WrongOldPassword,
    SeedPassword,  // SYSTEM's new password is the seed password
    Failed,
};

// The logged-on operator's password change: the three texts are trimmed of surrounding blanks;
// the new password must not be empty, it and its repetition must agree, and the old one must
// match the stored hash, also at the moment of writing: a password another desk changed meanwhile
// gives WrongOldPassword. `error` holds the database's text for Failed.
PasswordChange ChangePassword(const QString &operatorId, const QString &oldPassword, const QString &newPassword,
                              const QString &repeatedPassword, QString *error = nullptr);

}  // namespace pardova
