// pardova-admin report: the reports of the front desk's lists as PDF files, for the night audit's
// scripts, from the same queries as the windows and through the same report library.
#pragma once

#include <QStringList>

namespace pardova {

// `args` follow the word "report": KIND --pdf FILE [--lang 1033|2052] [--from YYYY-MM-DD]
// [--to YYYY-MM-DD] [--name TEXT] [--room N]. Needs the lock database connected and a
// QApplication. Prints the number of rows and pages; returns the exit status (0, or 1 with the
// reason on standard error, 2 for wrong use).
int RunReportCommand(const QStringList &args);

// The usage lines of the command.
const char *ReportUsage();

}  // namespace pardova
