// A temporary program folder whose language database the components of the test use, with
// the language and the prompt under the test's control.
#pragma once

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include "Language.h"
#include "LanguageDb.h"
#include "QtPrinters.h"
#include "UserPrompt.h"
#include "tests/support/TestSupport.h"

namespace pardova::test {

// Each test gets a fresh temporary folder. SetUp points the process-wide language environment at
// that folder's db/Language.db and Pardova.ini. The language id and the settings flag are read
// through lambdas from the fixture's members, so a test can change them after SetUp and later
// calls see the new values. TearDown puts back the empty environment.
class TranslationFixture : public ::testing::Test {
protected:
    void SetUp() override {
        home = QString::fromStdString(dir.path());
        LanguageEnvironment env;
        env.databasePath = home + QStringLiteral("/db/Language.db");
        env.settingsPath = home + QStringLiteral("/Pardova.ini");
        // The lambdas capture this and are only valid while the fixture lives. TearDown removes
        // them for that reason.
        env.languageId = [this] { return language; };
        env.settingsLoaded = [this] { return settingsLoaded; };
        env.prompt = &prompt;
        setLanguageEnvironment(env);
    }
    void TearDown() override { setLanguageEnvironment({}); }

    QString dbPath() const { return home + QStringLiteral("/db/Language.db"); }

    // Runs one statement with bound values on a private connection to the test's database.
    int count(const QString &sql, const QVariantList &values = {}) {
        LanguageConnection conn(dbPath());
        QSqlQuery q(conn.db());
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        // Returns -1 when the statement fails or yields no row. Otherwise it returns the first
        // column of the first row as an int.
        if (!q.exec() || !q.next()) return -1;
        return q.value(0).toInt();
    }
    bool exec(const QString &sql, const QVariantList &values = {}) {
        LanguageConnection conn(dbPath());
        QSqlQuery q(conn.db());
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        return q.exec();
    }
    // A null title is replaced by an empty, non-null string before binding.
    void addDialogRow(const QString &form, int dialogId, int languageId, const QString &title, const QString &list) {
        ASSERT_TRUE(exec(QStringLiteral("INSERT INTO Dialog_Table (AppName, FormName, DialogID, LanguageID, Title, "
                                        "MessageStr) VALUES (?, ?, ?, ?, ?, ?)"),
                         {QStringLiteral("Pardova"), form, dialogId, languageId,
                          title.isNull() ? QStringLiteral("") : title, list}));
    }

    TempDir dir;
    QString home;
    int language = 1033;
    bool settingsLoaded = true;
    ScriptedPrompt prompt;
};

}  // namespace pardova::test
