#include "app/core/Startup.h"

#include <sys/stat.h>

#include <QFile>
#include <cstring>

#include "LanguageDb.h"
#include "Tarvik.h"
#include "app/core/Database.h"
#include "app/core/LockDb.h"
#include "app/core/ProgramHome.h"
#include "app/core/Settings.h"

namespace pardova {

bool PrepareDatabases(UserPrompt &prompt, const StartupHooks &hooks) {
    if (!dm) dm = new Tdm;  // lives for the whole run
    if (hooks.checkLanguageDb) {
        hooks.checkLanguageDb();
    } else if (CheckLanguageDb(ProgramHome::home(), prompt, ProgramHome::executableDir()) &&
               ProgramHome::sharedWithGroup()) {
        // In a folder a group shares, the language database is the group's to write as well (the
        // translation capture); SQLite made it as its owner's.
        ::chmod(QFile::encodeName(ProgramHome::writePath(QStringLiteral("db/Language.db"))).constData(), 0660);
    }
    return CreateLockDb(prompt, hooks.showConnectionDialog);
}

bool LoadSystemInfo() {
    TLockSystemInfo info;
    ReadLockSystemInfo(info);
    LockSystemInfo = info;
    LockSystemInfo.SettingsLoaded = true;

    // The card library takes the path in a buffer of 256 bytes; it may write into it, so it
    // gets a scratch copy. Its answer is not examined: every card operation reports its own.
    char buffer[256] = {};
    const QByteArray path = settingsPath().toUtf8();
    std::memcpy(buffer, path.constData(), std::min<size_t>(static_cast<size_t>(path.size()), sizeof buffer - 1));
    EncodeInit(buffer);
    return true;
}

bool LogonSequence(UserPrompt &prompt, const StartupHooks &hooks) {
    LoadSystemInfo();
    ConnectLockDb(prompt);
    if (hooks.welcome) hooks.welcome();
    return hooks.logon && hooks.logon();
}

StartupResult RunStartup(UserPrompt &prompt, const StartupHooks &hooks) {
    if (!PrepareDatabases(prompt, hooks)) return StartupResult::LockDbFailed;
    return LogonSequence(prompt, hooks) ? StartupResult::LoggedOn : StartupResult::LogonCancelled;
}

}  // namespace pardova
