// The main window, the About window and the simulator panel take part in the completeness check
// of the shipped texts. The main window needs a lock database and a logged-on operator.
#include <QString>

#include "UserPrompt.h"
#include "WindowCheckDb.h"
#include "WindowRegistry.h"
#include "core/AboutWindow.h"
#include "core/Database.h"
#include "core/LockDb.h"
#include "core/MainWindow.h"
#include "core/ProgramHome.h"
#include "core/Settings.h"
#include "core/SimPanel.h"

PARDOVA_CHECK_SETUP([](const QString &home) {
    pardova::test::openLockDatabase(home);
    pardova::LockSystemInfo.OperatorGroupID = 0;
});

PARDOVA_CHECK_WINDOW("MainForm", [] { return new pardova::TMainForm; });
PARDOVA_CHECK_WINDOW("AboutForm", [] { return new pardova::TAboutForm; });
PARDOVA_CHECK_WINDOW("SimPanel_Form", [] { return new pardova::TSimPanel_Form; });
