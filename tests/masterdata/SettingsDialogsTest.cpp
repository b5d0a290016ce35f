// The lock-system settings dialog and the database connection dialog: what they write to the
// settings file, and how they end the program (observed through their hooks).
#include <QComboBox>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTabWidget>
#include <map>

#include <sys/stat.h>

#include "IniFile.h"
#include "app/core/LockDb.h"
#include "gui/base/RadioGroup.h"
#include "gui/masterdata/CdForm.h"
#include "gui/masterdata/SystemInfoForm.h"
#include "tests/support/MasterDataFixture.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// Every key of the settings file, as "Section/Key" → value.
std::map<std::string, std::string> settingsKeys() {
    std::map<std::string, std::string> out;
    const IniFile ini(settingsPath().toStdString());
    for (const char *section : {"SystemInfo", "Config", "Client Config", "Ports", "Other"})
        for (const std::string &key : ini.keys(section))
            out[std::string(section) + "/" + key] = ini.readString(section, key);
    return out;
}

// The settings dialogs need no database of their own: SQLite is enough.
class Settings : public MasterDataWindows {
protected:
    void SetUp() override {
        MasterDataWindows::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ended = 0;
    }
    TSystemInfo_Form *settingsDialog() {
        auto *w = shown(new TSystemInfo_Form);
        w->endProgram = [this] { ++ended; };
        return w;
    }
    int ended = 0;
};

TEST_P(Settings, SavingWritesWhatWasChangedAndEndsTheProgram) {
    folder->appendSettings("[Other]\nKeep=1\n[Config]\nSector=5\nKeyStr=A1B2C3D4E5F6\nBlock=2\n");
    LockSystemInfo.HotelName = QStringLiteral("Seaview");
    LockSystemInfo.LeaveTime = QTime(13, 0);
    LockSystemInfo.DayCount = 1;
    const auto before = settingsKeys();
    QPointer<TSystemInfo_Form> w = settingsDialog();
    saveScreenshot(w, QStringLiteral("SystemInfo_Form"));
    EXPECT_EQ(field(w, "HotelName_Edit"), QStringLiteral("Seaview"));
    EXPECT_EQ(field(w, "LeaveTime_Edit"), QStringLiteral("13:00:00"));
    child<RadioGroup>(w, "LockType")->setItemIndex(4);
    child<RadioGroup>(w, "CommPort_RG")->setItemIndex(1);
    EXPECT_EQ(field(w, "PortDevice_Edit"), QStringLiteral("/dev/ttyS1"));
    type(w, "PortDevice_Edit", QStringLiteral("/dev/ttyUSB3"));
    EXPECT_TRUE(child<RadioGroup>(w, "CommPort_RG")->items().at(1).endsWith(QStringLiteral("/dev/ttyUSB3")));
    type(w, "HotelName_Edit", QStringLiteral("Harbour Inn"));
    type(w, "LeaveTime_Edit", QStringLiteral("12:30:00"));
    child<QSpinBox>(w, "DayCount_SE")->setValue(3);
    // The tolerance is 0 to a day: what lies beyond cannot be entered.
    child<QSpinBox>(w, "TimeTolerance_SE")->setValue(-15);
    EXPECT_EQ(child<QSpinBox>(w, "TimeTolerance_SE")->value(), 0);
    child<QSpinBox>(w, "TimeTolerance_SE")->setValue(99999999);
    EXPECT_EQ(child<QSpinBox>(w, "TimeTolerance_SE")->value(), 1440);
    child<QSpinBox>(w, "TimeTolerance_SE")->setValue(15);
    // A new lock type is asked about first; Cancel saves nothing.
    prompt.clear();
    prompt.answerOkCancel(false);
    click(w, "Button1");
    EXPECT_EQ(ended, 0);
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_TRUE(prompt.shown()[0].text.startsWith(QStringLiteral("Change the lock type?")));
    EXPECT_EQ(settingsKeys(), before);
    prompt.clear();
    prompt.answerOkCancel(true);
    click(w, "Button1");
    EXPECT_EQ(ended, 1);
    ASSERT_EQ(prompt.shown().size(), 2u);
    EXPECT_EQ(prompt.shown()[1].caption, QStringLiteral("Hotel lock system"));
    EXPECT_EQ(prompt.shown()[1].text,
              QStringLiteral("The settings have been saved.\n\nThe program closes now; start it "
                             "again to use the new settings."));
    EXPECT_EQ(prompt.shown()[1].icon, UserPrompt::Icon::Question);

    auto expected = before;
    for (const auto &[key, value] : std::map<std::string, std::string>{{"Config/LockType", "4"},
                                                                       {"Config/CommProt", "1"},
                                                                       {"Ports/Port2", "/dev/ttyUSB3"},
                                                                       {"SystemInfo/HotelName", "Harbour Inn"},
                                                                       {"SystemInfo/DayCount", "3"},
                                                                       {"SystemInfo/LeaveTime", "12:30:00"},
                                                                       {"SystemInfo/TimeTolerance", "15"}})
        expected[key] = value;
    // What was changed is written; the rest stays as it was (the sector 5, block and key as they
    // stood, the key type, reader and room-ID switch absent as before).
    EXPECT_EQ(settingsKeys(), expected);
    QTRY_VERIFY(w.isNull());
}

TEST_P(Settings, RefusedValuesWriteNothingAndKeepTheDialogOpen) {
    struct Case {
        const char *name;
        const char *edit;
        QString typed;
        QString told;
    };
    const Case cases[] = {
        {"check-out time that is not a time", "LeaveTime_Edit", QStringLiteral("abc"),
         QStringLiteral("The check-out time is not a time of day (as 13:00:00).")},
        {"hour out of range", "LeaveTime_Edit", QStringLiteral("25:00:00"),
         QStringLiteral("The check-out time is not a time of day (as 13:00:00).")},
        {"device path that is not a path", "PortDevice_Edit", QStringLiteral("ttyUSB0"),
         QStringLiteral("A device path must be a full path, as /dev/ttyUSB0.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = readFile(settingsPath().toStdString());
        QPointer<TSystemInfo_Form> w = settingsDialog();
        type(w, "HotelName_Edit", QStringLiteral("Changed"));
        type(w, c.edit, c.typed);
        prompt.clear();
        click(w, "Button1");
        EXPECT_EQ(ended, 0);
        EXPECT_EQ(lastMessage(), c.told);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(readFile(settingsPath().toStdString()), before);
        click(w, "Button3");
        QTRY_VERIFY(w.isNull());
        EXPECT_EQ(readFile(settingsPath().toStdString()), before);
    }
}

TEST_P(Settings, TheDialogShowsTheFilesLockSettingsAndTheValuesOfTheLastStart) {
    folder->appendSettings(
        "[SystemInfo]\nHotelName=Edited by hand\n[Config]\nLockType=3\nCommProt=2\nReader=usbreader\n"
        "[Ports]\nPort3=/dev/ttyACM0\n");
    LockSystemInfo.HotelName = QStringLiteral("At the last start");
    QPointer<TSystemInfo_Form> w = settingsDialog();
    EXPECT_EQ(field(w, "HotelName_Edit"), QStringLiteral("At the last start"));
    EXPECT_EQ(child<RadioGroup>(w, "LockType")->itemIndex(), 3);
    EXPECT_EQ(child<RadioGroup>(w, "CommPort_RG")->itemIndex(), 2);
    EXPECT_EQ(child<QComboBox>(w, "Reader_CB")->currentText(), QStringLiteral("usbreader"));
    EXPECT_EQ(field(w, "PortDevice_Edit"), QStringLiteral("/dev/ttyACM0"));
    const QStringList ports = child<RadioGroup>(w, "CommPort_RG")->items();
    ASSERT_EQ(ports.size(), 4);
    EXPECT_EQ(ports[0], QStringLiteral("COM1  /dev/ttyS0"));
    EXPECT_EQ(ports[2], QStringLiteral("COM3  /dev/ttyACM0"));
    EXPECT_EQ(LockInfo.LockType, 3);  // refilled from the file on opening
}

// ---- The database connection dialog ----

class Connection : public Settings {
protected:
    TCdForm *connectionDialog() {
        auto *w = shown(new TCdForm);
        w->endProgram = [this] { ++ended; };
        return w;
    }
    void choosePostgres(TCdForm *w, const QString &server) {
        child<QTabWidget>(w, "PageControl1")->setCurrentIndex(1);
        type(w, "E_ServerName", server);
        type(w, "E_UserName", QStringLiteral("postgres"));
        type(w, "E_Pass", QStringLiteral("s3cret-Pw"));
    }
    // The program's shared connection still answers.
    static bool sharedConnectionWorks() {
        if (!dm->isOpen()) return false;
        QSqlQuery q(dm->conn());
        return q.exec(QStringLiteral("select count(*) from building")) && q.next() && q.value(0).toInt() == 8;
    }
};

TEST_P(Connection, OpensOnThePageOfTheConfiguredKind) {
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        folder->setSetting("Client Config", "ConnType", std::to_string(type));
        std::unique_ptr<TCdForm> w(connectionDialog());
        EXPECT_EQ(child<QTabWidget>(w.get(), "PageControl1")->currentIndex(), type);
        saveScreenshot(w.get(), QStringLiteral("CdForm-page%1").arg(type));
    }
}

TEST_P(Connection, AFailedTestWritesNothingAndLeavesTheSharedConnectionOpen) {
    const std::string before = readFile(settingsPath().toStdString());
    QPointer<TCdForm> w = connectionDialog();
    choosePostgres(w, QStringLiteral("127.0.0.1:1"));
    for (const char *button : {"But_Test", "But_Save"}) {
        SCOPED_TRACE(button);
        prompt.clear();
        click(w, button);
        ASSERT_EQ(prompt.shown().size(), 1u);
        EXPECT_TRUE(prompt.shown()[0].text.startsWith(QStringLiteral("Database connect failure!")));
        EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Information"));
        EXPECT_EQ(prompt.shown()[0].icon, UserPrompt::Icon::Error);
        EXPECT_EQ(ended, 0);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(readFile(settingsPath().toStdString()), before);
        EXPECT_FALSE(QFileInfo::exists(ServerPasswordFile()));
        EXPECT_TRUE(sharedConnectionWorks());
    }
}

TEST_P(Connection, AMissingDatabaseFileIsToldInItsBuiltInWords) {
    // Shown at start-up, before the settings are read: the built-in texts.
    LockSystemInfo.SettingsLoaded = false;
    const std::string before = readFile(settingsPath().toStdString());
    QPointer<TCdForm> w = connectionDialog();
    child<QTabWidget>(w, "PageControl1")->setCurrentIndex(0);
    child<QPlainTextEdit>(w, "Memo_DbPath")->setPlainText(folder->path(QStringLiteral("db/nowhere.db")));
    click(w, "But_Test");
    ASSERT_EQ(prompt.shown().size(), 2u);
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("文件不存在!"));
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(prompt.shown()[1].text, QStringLiteral("Database connect failure!"));
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(readFile(settingsPath().toStdString()), before);
    // Browsing to a file that does not exist keeps the path typed.
    w->chooseFile = [this] { return folder->path(QStringLiteral("db/missing.db")); };
    prompt.clear();
    click(w, "Button1");
    EXPECT_EQ(lastMessage(), QStringLiteral("文件不存在!"));
    EXPECT_EQ(child<QPlainTextEdit>(w, "Memo_DbPath")->toPlainText(), folder->path(QStringLiteral("db/nowhere.db")));
    w->chooseFile = [this] { return folder->path(QStringLiteral("db/Language.db")); };
    click(w, "Button1");
    EXPECT_EQ(child<QPlainTextEdit>(w, "Memo_DbPath")->toPlainText(), folder->path(QStringLiteral("db/Language.db")));
}

// A file that is not a lock database is refused by Test and by Save, with the reason: saving it
// would leave every desk unable to log on at the next start.
TEST_P(Connection, AFileThatIsNotALockDatabaseIsNotSaved) {
    const std::string before = readFile(settingsPath().toStdString());
    writeFile(folder->dir().file("db/notes.db"), "");
    const struct {
        const char *name;
        QString path;
        QString reason;
    } cases[] = {
        {"empty file", folder->path(QStringLiteral("db/notes.db")), QStringLiteral("it is empty (0 bytes)")},
        {"the language database", folder->path(QStringLiteral("db/Language.db")),
         QStringLiteral("it lacks the table operator")},
    };
    QPointer<TCdForm> w = connectionDialog();
    child<QTabWidget>(w, "PageControl1")->setCurrentIndex(0);
    for (const auto &c : cases) {
        for (const char *button : {"But_Test", "But_Save"}) {
            SCOPED_TRACE(std::string(c.name) + " " + button);
            child<QPlainTextEdit>(w, "Memo_DbPath")->setPlainText(c.path);
            prompt.clear();
            click(w, button);
            ASSERT_EQ(prompt.shown().size(), 1u);
            const QString expected = QStringLiteral("This is not a lock database: ") + c.reason +
                                     QStringLiteral(". Choose the lock database.");
            EXPECT_EQ(prompt.shown()[0].text.toStdString(), expected.toStdString());
            EXPECT_EQ(prompt.shown()[0].icon, UserPrompt::Icon::Error);
            EXPECT_EQ(ended, 0);
            EXPECT_EQ(readFile(settingsPath().toStdString()), before);
        }
    }
    // The lock database itself is saved.
    if (GetParam() == DbKind::SQLite) {
        child<QPlainTextEdit>(w, "Memo_DbPath")->setPlainText(folder->path(QStringLiteral("db/lock.db")));
        prompt.clear();
        click(w, "But_Save");
        EXPECT_EQ(lastMessage(), QStringLiteral("Save ok!"));
    }
}

TEST_P(Connection, ATestAgainstAReachableServerSavesAndEndsTheProgram) {
    const auto server = postgresServer();
    if (!server) GTEST_SKIP() << "no PostgreSQL server";
    folder->appendSettings("[Client Config]\nPass=left-in-clear\n");
    QPointer<TCdForm> w = connectionDialog();
    choosePostgres(w, QString::fromStdString(*server));
    click(w, "But_Test");
    ASSERT_EQ(prompt.shown().size(), 2u) << lastMessage().toStdString();
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Database connect ok!"));
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Information"));
    EXPECT_EQ(prompt.shown()[0].icon, UserPrompt::Icon::Information);
    EXPECT_EQ(prompt.shown()[1].text, QStringLiteral("The software must be restart!"));
    EXPECT_EQ(prompt.shown()[1].caption, QStringLiteral("Info"));
    EXPECT_EQ(ended, 1);
    QTRY_VERIFY(w.isNull());

    const IniFile ini(settingsPath().toStdString());
    EXPECT_EQ(ini.readString("Client Config", "ConnType"), "1");
    EXPECT_EQ(ini.readString("Client Config", "ServerName"), *server);
    EXPECT_EQ(ini.readString("Client Config", "UserName"), "postgres");
    EXPECT_FALSE(ini.hasKey("Client Config", "Pass"));
    EXPECT_EQ(readFile(settingsPath().toStdString()).find("s3cret-Pw"), std::string::npos);
    EXPECT_EQ(ReadServerPassword(), QStringLiteral("s3cret-Pw"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(ServerPasswordFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(LockSystemInfo.ConnType, 1);
    EXPECT_TRUE(sharedConnectionWorks());
}

TEST_P(Connection, SavingAReachableServerKeepsTheDialogOpen) {
    const auto server = postgresServer();
    if (!server) GTEST_SKIP() << "no PostgreSQL server";
    QPointer<TCdForm> w = connectionDialog();
    choosePostgres(w, QString::fromStdString(*server));
    click(w, "But_Save");
    ASSERT_EQ(prompt.shown().size(), 1u) << lastMessage().toStdString();
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Save ok!"));
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(IniFile(settingsPath().toStdString()).readString("Client Config", "ConnType"), "1");
    EXPECT_EQ(ReadServerPassword(), QStringLiteral("s3cret-Pw"));
    EXPECT_TRUE(sharedConnectionWorks());
}

// At start-up the settings are not read yet: the dialog shows its built-in texts, on the page
// of the server that could not be reached.
TEST_P(Connection, ShownAtStartUpWhenTheServerCannotBeReached) {
    LockSystemInfo = TLockSystemInfo{};
    folder->setSetting("Client Config", "ConnType", "1");
    folder->setSetting("Client Config", "ServerName", "127.0.0.1:1");
    int shownTimes = 0;
    ScriptedPrompt startup;
    EXPECT_FALSE(CreateLockDb(startup, [&] {
        ++shownTimes;
        std::unique_ptr<TCdForm> w(connectionDialog());
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Config database"));
        EXPECT_EQ(child<QPushButton>(w.get(), "But_Test")->text(), QStringLiteral("测试"));
        EXPECT_EQ(child<QTabWidget>(w.get(), "PageControl1")->currentIndex(), 1);
        EXPECT_EQ(field(w.get(), "E_ServerName"), QStringLiteral("127.0.0.1:1"));
    }));
    EXPECT_EQ(shownTimes, 1);
}

TEST_P(Connection, Pictures) {
    pictures<TSystemInfo_Form>(QStringLiteral("SystemInfo_Form"));
    pictures<TCdForm>(QStringLiteral("CdForm"));
}

INSTANTIATE_TEST_SUITE_P(Files, Settings, ::testing::Values(DbKind::SQLite), backendName);
INSTANTIATE_TEST_SUITE_P(Files, Connection, ::testing::Values(DbKind::SQLite), backendName);

}  // namespace
