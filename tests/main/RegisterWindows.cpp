// The main window and the About window take part in the completeness check
// of the shipped texts. The main window needs a lock database and a logged-on operator.
#include <QString>

#include "UserPrompt.h"
#include "app/core/Database.h"
#include "app/core/LockDb.h"
#include "app/core/ProgramHome.h"
#include "app/core/Settings.h"
#include "gui/AboutWindow.h"
#include "gui/HelpWindow.h"
#include "gui/MainWindow.h"
#include "gui/base/WindowRegistry.h"
#include "tests/support/WindowCheckDb.h"

PARDOVA_CHECK_SETUP([](const QString &home) {
    pardova::test::openLockDatabase(home);
    pardova::LockSystemInfo.OperatorGroupID = 0;
});

PARDOVA_CHECK_WINDOW("MainForm", [] { return new pardova::TMainForm; });
PARDOVA_CHECK_WINDOW("AboutForm", [] { return new pardova::TAboutForm; });
PARDOVA_CHECK_WINDOW("Help_Form", [] { return new pardova::THelp_Form(QString()); });
