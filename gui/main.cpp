// Pardova: the front-desk program.
#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>

#include "Language.h"
#include "LanguageDb.h"
#include "Print.h"
#include "app/core/ProgramHome.h"
#include "app/core/Settings.h"
#include "app/core/Startup.h"
#include "app/setup/FirstStart.h"
#include "app/sim/SimEncoder.h"
#include "gui/MainWindow.h"
#include "gui/base/WidgetPrompt.h"
#include "gui/masterdata/MasterDataWindows.h"
#include "gui/operators/StartupWindows.h"
#include "gui/setup/SetupWizardForm.h"

using namespace pardova;

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QStringList args = QApplication::arguments();
    ProgramHome::initialise(args);

    // Step 1: the application object, its title and its icon.
    QApplication::setApplicationName(QStringLiteral("Pardova"));
    QApplication::setApplicationDisplayName(QStringLiteral("Hotel lock system"));
    // The desktop entry the package installs: the desktop shows its name and icon for the windows.
    QGuiApplication::setDesktopFileName(QStringLiteral("pardova"));
    const QString icon = ProgramHome::readPath(QStringLiteral("pic/HLS.ICO"));
    if (QFileInfo::exists(icon)) QApplication::setWindowIcon(QIcon(icon));

    // The windows take their texts from the language database in the operator's language.
    LanguageEnvironment env;
    env.databasePath = ProgramHome::writePath(QStringLiteral("db/Language.db"));
    env.settingsPath = ProgramHome::settingsPath();
    env.languageId = [] { return LockSystemInfo.LanguageID; };
    env.settingsLoaded = [] { return LockSystemInfo.SettingsLoaded; };
    setLanguageEnvironment(env);
    // The report library keeps its own copy of the translation component: the same database.
    PrintSetLanguageDatabase(env.databasePath.toUtf8().constData());

    // The data folder: an installed program makes the user's own at the first start.
    QString problem;
    if (!ProgramHome::prepare(&problem)) {
        QMessageBox::critical(nullptr, QStringLiteral("Pardova"), problem);
        return 1;
    }

    // A folder without settings is set up first, in the wizard's language.
    WidgetPrompt prompt;
    if (NeedsFirstStart()) {
        if (!CheckLanguageDb(ProgramHome::home(), prompt, ProgramHome::executableDir())) return 1;
        if (!RunSetupWizard()) return 0;
    }

    // The simulated encoder, when the settings ask for it, runs as long as the program does.
    SimulatedEncoder simulator;

    StartupHooks hooks;
    hooks.showConnectionDialog = [] { ShowDatabaseConnectionWindow(nullptr); };
    hooks.welcome = [] { ShowWelcomeWindow(); };
    hooks.logon = [] { return ShowLogonWindow(); };
    switch (RunStartup(prompt, hooks)) {
        case StartupResult::LockDbFailed:
            return 1;
        case StartupResult::LogonCancelled:
            return 0;
        case StartupResult::LoggedOn:
            break;
    }
    return RunMainWindow();
}
