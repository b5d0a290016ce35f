/*
 * Prepares the main-window tests. prepareLanguageFolder copies pictures, documents and language
 * seeds into the program home and builds the language database. MainWindowDb then connects the
 * lock database and logs on SYSTEM in English. exec, addRoom and addStay seed rooms and stays.
 */
#include "tests/support/MainFixture.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include "Language.h"
#include "LanguageDb.h"
#include "app/cards/CardService.h"
#include "app/core/Database.h"
#include "app/core/Settings.h"
#include "tests/support/LanguageFolder.h"

namespace pardova::test {

namespace {

// Copies recursively. QFile::copy does not overwrite an existing file, and a failed copy is
// ignored.
void copyTree(const QString &from, const QString &to) {
    QDir().mkpath(to);
    const QDir source(from);
    for (const QFileInfo &f : source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (f.isDir())
            copyTree(f.absoluteFilePath(), to + u'/' + f.fileName());
        else
            QFile::copy(f.absoluteFilePath(), to + u'/' + f.fileName());
    }
}

}  // namespace

void prepareLanguageFolder(const QString &home, UserPrompt &prompt, int languageId) {
    const QString bin = QString::fromStdString(binDir());
    copyTree(bin + QStringLiteral("/pic"), home + QStringLiteral("/pic"));
    copyTree(bin + QStringLiteral("/Doc"), home + QStringLiteral("/Doc"));
    useFolderLanguageDb(home, prompt);
    // The language is set only after the language database is built.
    LockSystemInfo.LanguageID = languageId;
}

void MainWindowDb::SetUp() {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const QString home = folder->path(QString());
    prepareLanguageFolder(home, prompt);
    createAndConnect();
    // These are set after createAndConnect because its ReadLockSystemInfo overwrites
    // LockSystemInfo.
    LockSystemInfo.SettingsLoaded = true;
    LockSystemInfo.LanguageID = 1033;
    LockSystemInfo.OperatorID = QStringLiteral("SYSTEM");
    LockSystemInfo.OperatorGroupID = 0;
    // Drops the boxes answered during setup, so a test sees only its own messages.
    prompt.clear();
}

void MainWindowDb::TearDown() {
    // The language environment points into the folder, so it is cleared before the folder goes.
    setLanguageEnvironment({});
    DbTest::TearDown();
}

void MainWindowDb::exec(const QString &sql, const QVariantList &values) {
    QSqlQuery q(dm->conn());
    if (values.isEmpty()) {  // statements without values (DDL) cannot be prepared on the server
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << "\n" << sql.toStdString();
        return;
    }
    ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString() << "\n" << sql.toStdString();
    for (const QVariant &v : values)
        q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString() << "\n" << sql.toStdString();
}

int MainWindowDb::firstRoomType() {
    QSqlQuery q(dm->conn());
    q.exec(QStringLiteral("select min(ID) from roomtype"));
    return q.next() ? q.value(0).toInt() : 1;
}

// Every room gets the lowest roomtype ID.
void MainWindowDb::addRoom(int room, int building, int floor, int state, int district) {
    exec(QStringLiteral("insert into roominfo (room, building, floor, district, roomtype, roomstate) "
                        "values (?, ?, ?, ?, ?, ?)"),
         {room, building, floor, district, firstRoomType(), state});
}

// A stay runs from yesterday to tomorrow. Active gives a null leave time and enoverride 0, ended
// gives now and 1, and rom "101A" gives guestid "ID-101A".
void MainWindowDb::addStay(int room, const QString &rom, bool active, const QString &guest) {
    exec(QStringLiteral("insert into guestinrecord (guestname, guestid, room, rom, guestintime, guestleavetime, "
                        "leavetime, enoverride, inputuser, inputtime) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
         QVariantList{guest, QString(QStringLiteral("ID-") + rom), room, rom, now.addDays(-1), now.addDays(1),
                      active ? QVariant(QMetaType(QMetaType::QDateTime)) : QVariant(now), active ? 0 : 1,
                      QStringLiteral("SYSTEM"), now.addDays(-1)});
}

}  // namespace pardova::test
