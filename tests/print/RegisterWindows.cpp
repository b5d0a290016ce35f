// The report window takes part in the completeness check of the shipped texts. The report
// library has its own translation component: it is pointed at the check's language database.
#include <QFile>

#include "Language.h"
#include "Print.h"
#include "gui/base/WindowRegistry.h"

PARDOVA_CHECK_WINDOW("PrintForm", [] {
    PrintSetLanguageDatabase(QFile::encodeName(pardova::currentLanguageDbPath()).constData());
    return pardova::print::CreateReportWindow(pardova::currentLanguageId());
});
