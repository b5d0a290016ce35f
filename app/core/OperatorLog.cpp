/*
 * Turns each LogAction into the code stored in operator_log and back, writes one row per action
 * with RunQuery, and reads rows back for the log window. Writing fits each text to its column and
 * stores empty texts and room 0 as typed NULLs; reading builds its where clause from whichever
 * filter fields are set and binds their values in the same order.
 */
#include "app/core/OperatorLog.h"

#include <QSysInfo>

#include "app/core/Database.h"
#include "app/core/Schema.h"
#include "app/core/Settings.h"

namespace pardova {

namespace {

// Indexed by the enum's value, so the order must follow LogAction's: CheckIn is 3 and reads
// "check_in".
constexpr const char *Codes[LogActionCount] = {"logon",     "logoff",         "logon_failed", "check_in",
                                               "check_out", "card_cancelled", "staff_card",   "master_data",
                                               "settings",  "backup",         "restore",      "pms_request"};

QString fit(const char *column, const QString &text) {
    return FitToColumn("operator_log", column, text);
}

// An empty text becomes a typed NULL, not an empty string, so the is not null test in
// OperatorLogOperators skips rows without an operator.
QVariant textOrNull(const char *column, const QString &text) {
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(fit(column, text));
}

}  // namespace

QString LogActionCode(LogAction action) {
    return QString::fromLatin1(Codes[static_cast<int>(action)]);
}

// A case-sensitive linear search over the codes; a code not in the table gives no action.
std::optional<LogAction> LogActionFromCode(const QString &code) {
    for (int i = 0; i < LogActionCount; ++i)
        if (code == QLatin1StringView(Codes[i])) return static_cast<LogAction>(i);
    return std::nullopt;
}

QString DeskHostName() {
    // Read once on the first call and kept for the life of the process.
    static const QString host = QSysInfo::machineHostName();
    return host;
}

void LogOperatorActionAs(const QString &operatorId, LogAction action, int room, const QString &cardNo,
                         const QString &detail) {
    // A room of 0 or below is stored as NULL, which ReadOperatorLog reads back as 0.
    RunQuery(QStringLiteral("insert into operator_log (logtime, operatorid, host, action, room, cardno, detail) "
                            "values (?, ?, ?, ?, ?, ?, ?)"),
             {QDateTime::currentDateTime(), textOrNull("operatorid", operatorId), textOrNull("host", DeskHostName()),
              LogActionCode(action), room > 0 ? QVariant(room) : QVariant(QMetaType(QMetaType::Int)),
              textOrNull("cardno", cardNo), textOrNull("detail", detail)});
}

void LogOperatorAction(LogAction action, int room, const QString &cardNo, const QString &detail) {
    LogOperatorActionAs(LockSystemInfo.OperatorID, action, room, cardNo, detail);
}

bool TryLogOperatorAction(const QString &operatorId, LogAction action, const QString &detail) {
    if (!dm || !dm->isOpen()) return false;
    // Only DbError is swallowed; any other exception still reaches the caller.
    try {
        LogOperatorActionAs(operatorId, action, 0, {}, detail);
        return true;
    } catch (const DbError &) {
        return false;
    }
}

std::vector<OperatorLogRow> ReadOperatorLog(const OperatorLogFilter &filter) {
    // The always-true condition lets each filter below append its clause with and; each value is
    // appended in the order of its placeholder.
    QString sql = QStringLiteral(
        "select ID, logtime, operatorid, host, action, room, cardno, detail from operator_log where 1 = 1");
    QVariantList values;
    if (filter.from.isValid()) {
        sql += QStringLiteral(" and logtime >= ?");
        values << filter.from;
    }
    if (filter.to.isValid()) {
        sql += QStringLiteral(" and logtime <= ?");
        values << filter.to;
    }
    if (!filter.operatorId.isEmpty()) {
        sql += QStringLiteral(" and lower(operatorid) = lower(?)");
        values << filter.operatorId;
    }
    if (filter.action) {
        sql += QStringLiteral(" and action = ?");
        values << LogActionCode(*filter.action);
    }
    // ID breaks ties between rows logged at the same instant.
    sql += QStringLiteral(" order by logtime, ID");
    QSqlQuery q = RunQuery(sql, values);
    std::vector<OperatorLogRow> rows;
    while (q.next()) {
        rows.push_back({q.value(0).toLongLong(), DateTimeValue(q.value(1)), q.value(2).toString(),
                        q.value(3).toString(), q.value(4).toString(), q.value(5).toInt(), q.value(6).toString(),
                        q.value(7).toString()});
    }
    return rows;
}

QStringList OperatorLogOperators() {
    QSqlQuery q = RunQuery(QStringLiteral(
        "select distinct operatorid from operator_log where operatorid is not null order by operatorid"));
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

}  // namespace pardova
