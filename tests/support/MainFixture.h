// A program folder with a lock database, the shipped language data and pictures, the logged-on
// operator SYSTEM and scripted message boxes: what the main window needs to open.
#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include "UserPrompt.h"
#include "tests/support/DbFixture.h"

namespace pardova::test {

class MainWindowDb : public DbTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a statement with bound values; fails the test when the database refuses it.
    void exec(const QString &sql, const QVariantList &values = {});
    // A room of the first seed room type.
    void addRoom(int room, int building, int floor, int state = 0, int district = 1);
    void addStay(int room, const QString &rom, bool active = true, const QString &guest = QStringLiteral("Guest"));
    int firstRoomType();

    ScriptedPrompt prompt;
    QDateTime now = QDateTime::currentDateTime();
};

// Copies the build's shipped language seeds and pictures into `home` and builds its language
// database; points the windows' language environment at it.
void prepareLanguageFolder(const QString &home, UserPrompt &prompt, int languageId = 1033);

}  // namespace pardova::test
