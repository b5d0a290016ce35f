// A program folder with its lock database (on SQLite or PostgreSQL) and the shipped language
// data, the operator's language English, and a scripted prompt answering the windows' boxes.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QVariant>

#include "Language.h"
#include "LanguageDb.h"
#include "UserPrompt.h"
#include "app/core/Database.h"
#include "app/core/Settings.h"
#include "gui/base/Screenshot.h"
#include "gui/operators/LogonForm.h"
#include "tests/support/DbFixture.h"
#include "tests/support/LanguageFolder.h"
#include "tests/support/TopLevelWindows.h"

namespace pardova::test {

class MasterDataWindows : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        createAndConnect();
        if (HasFatalFailure()) return;
        QApplication::setApplicationDisplayName(QStringLiteral("Hotel lock system"));
        LockSystemInfo.LanguageID = 1033;
        LockSystemInfo.SettingsLoaded = true;
        ASSERT_TRUE(useFolderLanguageDb(folder->path(QString()).chopped(1), prompt));
    }
    void TearDown() override {
        // Windows left open; a window's own pop-ups go with it.
        deleteTopLevelWindows();
        setLanguageEnvironment({});
        DbTest::TearDown();
    }

    template <class W>
    W *shown(W *window) {
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return window;
    }
    // Pictures of a window in English and in Chinese, when PARDOVA_SCREENSHOTS is set.
    template <class W>
    void pictures(const QString &name) {
        if (qEnvironmentVariableIsEmpty("PARDOVA_SCREENSHOTS")) return;
        for (int language : {1033, 2052}) {
            LockSystemInfo.LanguageID = language;
            delete new TLogonForm;  // the titles of room types, states and groups in the language, as at logon
            std::unique_ptr<W> w(shown(new W));
            saveScreenshot(w.get(), QStringLiteral("%1-%2").arg(name).arg(language));
        }
        LockSystemInfo.LanguageID = 1033;
    }
    static QString field(QWidget *window, const char *edit) { return child<QLineEdit>(window, edit)->text(); }

    // One value of a statement with bound values.
    static QVariant scalar(const QString &sql, const QVariantList &values = {}) {
        QSqlQuery q(dm->conn());
        EXPECT_TRUE(q.prepare(sql)) << sql.toStdString();
        for (const QVariant &v : values)
            q.addBindValue(v);
        EXPECT_TRUE(q.exec()) << sql.toStdString();
        return q.next() ? q.value(0) : QVariant();
    }
    static int count(const QString &sql, const QVariantList &values = {}) { return scalar(sql, values).toInt(); }
    static void exec(const QString &sql, const QVariantList &values = {}) {
        QSqlQuery q(dm->conn());
        ASSERT_TRUE(q.prepare(sql));
        for (const QVariant &v : values)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << sql.toStdString();
    }
    static void addRoom(int room, int building = 1, int floor = 1, int district = 1, int type = 1, int state = 0) {
        exec(QStringLiteral("insert into roominfo (room, building, floor, district, roomtype, roomstate) "
                            "values (?, ?, ?, ?, ?, ?)"),
             {room, building, floor, district, type, state});
    }
    QString lastMessage() const { return prompt.shown().empty() ? QString() : prompt.shown().back().text; }

    ScriptedPrompt prompt;
};

}  // namespace pardova::test
