// The operator log: who did what, at which desk, when. Every action the hotel may have to answer
// for writes one row in the transaction of the action itself, so that the row exists exactly when
// the action took effect. The log is only added to; the operator log window reads it.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace pardova {

enum class LogAction {
    Logon,
    Logoff,
    LogonFailed,  // the ID typed, never the password
    CheckIn,
    CheckOut,
    CardCancelled,
    StaffCard,
    MasterData,  // the table and the row's key in the detail
    Settings,
    Backup,
    Restore,
    PmsRequest,
};
inline constexpr int LogActionCount = 12;

// The action's code as stored ("logon", "check_in", ...), and back.
QString LogActionCode(LogAction action);
std::optional<LogAction> LogActionFromCode(const QString &code);

// Writes a row for the logged-on operator (LockSystemInfo.OperatorID) at this desk. Inside a
// unit of work (RunInTransaction) the row is part of it and goes with it; outside one it is
// written by itself. room 0: no room. Texts longer than their columns are cut to fit (they are
// made by the program, not typed). A failure throws DbError.
void LogOperatorAction(LogAction action, int room = 0, const QString &cardNo = {}, const QString &detail = {});
// The same for a named operator (a failed logon's typed ID, the PMS's clerk).
void LogOperatorActionAs(const QString &operatorId, LogAction action, int room = 0, const QString &cardNo = {},
                         const QString &detail = {});
// As LogOperatorAction, for actions whose own outcome must not depend on the log (a logon, a
// backup): a failure to write the row is swallowed and false returned.
bool TryLogOperatorAction(const QString &operatorId, LogAction action, const QString &detail = {});

// This desk's name in the log: the machine's host name.
QString DeskHostName();

struct OperatorLogFilter {
    QDateTime from, to;               // inclusive; invalid: open
    QString operatorId;               // empty: every operator (compared without regard to case)
    std::optional<LogAction> action;  // none: every action
};

struct OperatorLogRow {
    qint64 id = 0;
    QDateTime time;
    QString operatorId, host;
    QString actionCode;  // as stored; LogActionFromCode names it
    int room = 0;        // 0: none
    QString cardNo, detail;
};

// The rows the filter selects, oldest first. A failure throws DbError.
std::vector<OperatorLogRow> ReadOperatorLog(const OperatorLogFilter &filter);
// The operators that appear in the log, sorted.
QStringList OperatorLogOperators();

}  // namespace pardova
