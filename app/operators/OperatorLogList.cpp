/*
 * Turns operator-log rows into what the log window, report and export show. It builds a whole-day
 * time filter, a case-insensitive operator list, the column set and one text per column for each
 * row. OperatorLogTexts fills the columns in the order OperatorLogColumns gives them, and leaves
 * time and action wording to the functions the caller passes in.
 */
#include "app/operators/OperatorLogList.h"

namespace pardova {

OperatorLogFilter OperatorLogDays(const QDate &first, const QDate &last) {
    OperatorLogFilter f;
    // Midnight of the first day is the lower bound. With first after last, from ends up later than
    // to.
    f.from = QDateTime(first, QTime(0, 0));
    // The log's times are kept to the millisecond.
    f.to = QDateTime(last, QTime(23, 59, 59, 999));
    return f;
}

QStringList OperatorChoices(const QStringList &operatorIds) {
    QStringList out;
    for (const QString &id : operatorIds)
        if (!out.contains(id, Qt::CaseInsensitive)) out << id;
    // The sort also ignores case, so "bob" sorts after "Anna".
    out.sort(Qt::CaseInsensitive);
    return out;
}

QList<RecordTableModel::Column> OperatorLogColumns() {
    return {
        {QStringLiteral("LogTime"), QStringLiteral("Time")}, {QStringLiteral("OperatorID"), QStringLiteral("Operator")},
        {QStringLiteral("Host"), QStringLiteral("Desk")},    {QStringLiteral("Action"), QStringLiteral("Action")},
        {QStringLiteral("Room"), QStringLiteral("Room")},    {QStringLiteral("CardNo"), QStringLiteral("Card no.")},
        {QStringLiteral("Detail"), QStringLiteral("Detail")}};
}

QList<QStringList> OperatorLogTexts(const std::vector<OperatorLogRow> &rows,
                                    const std::function<QString(const QDateTime &)> &time,
                                    const std::function<QString(LogAction)> &actionName) {
    QList<QStringList> out;
    out.reserve(qsizetype(rows.size()));
    for (const OperatorLogRow &r : rows) {
        // A code that LogActionFromCode does not know is shown as the raw stored code.
        const std::optional<LogAction> action = LogActionFromCode(r.actionCode);
        out << QStringList{time(r.time),
                           r.operatorId,
                           r.host,
                           action ? actionName(*action) : r.actionCode,
                           r.room > 0 ? QString::number(r.room) : QString(),
                           r.cardNo,
                           r.detail};
    }
    return out;
}

QString ExportedLogTime(const QDateTime &time) {
    // An invalid time gives an empty text rather than Qt's text for an invalid date.
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

}  // namespace pardova
