// Window tests read their texts as the program does: from the language database of the test's
// program folder, made from the build's seed files, in the language LockSystemInfo names.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include "Language.h"
#include "LanguageDb.h"
#include "UserPrompt.h"
#include "app/core/Settings.h"
#include "tests/support/TestSupport.h"

namespace pardova::test {

// Copies the seed files into home/db, builds the language database there and points the
// windows at it (and at home's settings file). False when a seed file or the database fails.
inline bool useFolderLanguageDb(const QString &home, UserPrompt &prompt) {
    const QString bin = QString::fromStdString(binDir());
    QDir().mkpath(home + QStringLiteral("/db"));
    for (const char *seed : {"/db/Compnt.json", "/db/Dial.json"}) {
        if (!QFile::copy(bin + QLatin1StringView(seed), home + QLatin1StringView(seed))) return false;
    }
    if (!CheckLanguageDb(home, prompt)) return false;
    LanguageEnvironment env;
    env.databasePath = home + QStringLiteral("/db/Language.db");
    env.settingsPath = home + QStringLiteral("/Pardova.ini");
    env.languageId = [] { return LockSystemInfo.LanguageID; };
    env.settingsLoaded = [] { return LockSystemInfo.SettingsLoaded; };
    env.prompt = &prompt;
    setLanguageEnvironment(env);
    return true;
}

}  // namespace pardova::test
