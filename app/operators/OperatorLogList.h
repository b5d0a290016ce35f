// The operator log as its window lists it, the report prints it and the export writes it: one text
// per column, time, operator, desk, action, room, card, detail.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "app/core/OperatorLog.h"
#include "app/core/RecordTable.h"

namespace pardova {

// The filter of the days from `first` to `last`, whole days: from the start of the first to the
// end of the last. None of the log when first is after last.
OperatorLogFilter OperatorLogDays(const QDate &first, const QDate &last);

// The operators of the log, each once without regard to letter case (as operator IDs compare),
// as the first of its spellings; sorted without regard to case.
QStringList OperatorChoices(const QStringList &operatorIds);

// The columns: the field names the report library looks for, English titles.
QList<RecordTableModel::Column> OperatorLogColumns();

// The rows' texts: the time by `time`, the action by `actionName` (a code this program does not
// know as it is stored), a row without a room with an empty room.
QList<QStringList> OperatorLogTexts(const std::vector<OperatorLogRow> &rows,
                                    const std::function<QString(const QDateTime &)> &time,
                                    const std::function<QString(LogAction)> &actionName);

// The time in an exported file: "2026-12-31 23:59:07", which every spreadsheet sorts and reads.
QString ExportedLogTime(const QDateTime &time);

}  // namespace pardova
