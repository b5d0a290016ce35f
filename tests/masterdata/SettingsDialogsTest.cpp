// The lock-system settings dialog and the database connection dialog: what they write to the
// settings file, and how they end the program (observed through their hooks).
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTabWidget>
#include <map>

#include <sys/stat.h>

#include "EncoderResults.h"
#include "IniFile.h"
#include "app/core/LockDb.h"
#include "app/masterdata/LockSettings.h"
#include "gui/base/RadioGroup.h"
#include "gui/masterdata/CdForm.h"
#include "gui/masterdata/SystemInfoForm.h"
#include "tests/support/MasterDataFixture.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// Every key of the settings file, as "Section/Key" → value.
std::map<std::string, std::string> settingsKeys() {
    // Collects the keys into an ordered map, so two snapshots taken at different moments can be
    // compared whole with a single EXPECT_EQ, and a mismatch names the exact "Section/Key" that
    // differs.
    std::map<std::string, std::string> out;
    // The file is read afresh on each call, so each snapshot shows the file as it stands on disk
    // at that moment, not as any dialog holds it in memory.
    const IniFile ini(settingsPath().toStdString());
    // Only these five sections are gathered; a key written to any other section would not show up
    // when the tests compare snapshots.
    for (const char *section : {"SystemInfo", "Config", "Client Config", "Ports", "Other"})
        for (const std::string &key : ini.keys(section))
            out[std::string(section) + "/" + key] = ini.readString(section, key);
    return out;
}

// Two readers the PC/SC service could name.
const QString Acr = QStringLiteral("ACS ACR122U PICC Interface 00 00");
// SetUp lists these two names, in this order, so the PC/SC choice is expected to show them after
// the first-reader entry in the same order.
const QString Utrust = QStringLiteral("Identiv uTrust 3700 F 01 00");

// The settings dialogs need no database of their own: SQLite is enough. The PC/SC readers come
// from a stand-in for the card library's listing, whatever this machine has.
class Settings : public MasterDataWindows {
protected:
    void SetUp() override {
        MasterDataWindows::SetUp();
        // Stops before installing the lister when the base fixture skipped the test or failed
        // fatally.
        if (IsSkipped() || HasFatalFailure()) return;
        ended = 0;
        listReaders({Acr, Utrust});
        SetPcscReaderLister([this](char *names, int16_t size) -> int16_t {
            // Every call is counted, including failing ones, so the tests can tell whether opening
            // the dialog, switching the back-end or the search button triggered a listing.
            ++listings;
            // A negative result set by failListing is returned before anything is written into
            // names.
            if (listResult < 0) return listResult;
            const QByteArray text = listed.toUtf8();
            // The comparison is >= and not > because one more byte is needed for the terminating
            // NUL.
            if (text.size() >= size) return rlParameterInvalid;
            std::copy(text.begin(), text.end(), names);
            names[text.size()] = '\0';
            // On success this is the number of names set by listReaders, not the number of bytes
            // copied.
            return listResult;
        });
    }
    void TearDown() override {
        // The lister captures this, so it is cleared before the base TearDown runs; otherwise it
        // would outlive the fixture.
        SetPcscReaderLister({});
        MasterDataWindows::TearDown();
    }
    // The endProgram hook only counts, so a save that would close the program shows up as ended
    // rising by one while the test process keeps running.
    TSystemInfo_Form *settingsDialog() {
        auto *w = shown(new TSystemInfo_Form);
        w->endProgram = [this] { ++ended; };
        return w;
    }
    // What the listing gives from now on: these readers, or a failure.
    void listReaders(const QStringList &names) {
        // The success result is the count of names. For example, two names give 2 and an empty
        // list gives 0, which the dialog reports as no reader found.
        listResult = static_cast<int16_t>(names.size());
        listed.clear();
        for (const QString &name : names)
            listed += name + u'\n';
    }
    // Leaves the listed text as it was and changes only the result, so the next listing returns
    // this failure code.
    void failListing(int16_t result) { listResult = result; }
    static QStringList items(QComboBox *box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
    // The PC/SC reader choice and its controls are usable together.
    static void expectPcscChoice(QWidget *w, bool enabled) {
        // The four controls are checked as one group; each name is streamed into the failure
        // message, so a mismatch tells which control was wrong.
        for (const char *name : {"Label13", "PcscReader_CB", "PcscSearch_Bt", "PcscState_Label"})
            EXPECT_EQ(child<QWidget>(w, name)->isEnabled(), enabled) << name;
    }
    static QString pcscState(QWidget *w) { return child<QLabel>(w, "PcscState_Label")->text(); }
    // Tests expect 0 here when saving is refused or cancelled, and 1 after a successful save.
    int ended = 0;
    int listings = 0;
    // Zero or more is a reader count; a negative value is a failure code of the card library.
    int16_t listResult = 0;
    QString listed;
};

// The fixed first entry of the PC/SC choice. Choosing it saves PcscReader with an empty value, as
// TheReaderOfTheSettingsStaysChosenWhenAbsent shows.
const QString FirstReader = QStringLiteral("(first reader with a card)");

TEST_P(Settings, SavingWritesWhatWasChangedAndEndsTheProgram) {
    // The dialog must not touch these keys, so they are expected to come through the save
    // unchanged in the final snapshot.
    folder->appendSettings("[Other]\nKeep=1\n[Config]\nSector=5\nKeyStr=A1B2C3D4E5F6\nBlock=2\n");
    // These values of the last start, not the file, are what the dialog is expected to show in its
    // fields.
    LockSystemInfo.HotelName = QStringLiteral("Seaview");
    LockSystemInfo.LeaveTime = QTime(13, 0);
    LockSystemInfo.DayCount = 1;
    // Snapshot taken before the dialog opens, so both the cancelled and the confirmed save are
    // compared against the file as it stood then.
    const auto before = settingsKeys();
    // QPointer turns null once the dialog deletes itself, which the end of the test waits for.
    QPointer<TSystemInfo_Form> w = settingsDialog();
    saveScreenshot(w, QStringLiteral("SystemInfo_Form"));
    EXPECT_EQ(field(w, "HotelName_Edit"), QStringLiteral("Seaview"));
    EXPECT_EQ(field(w, "LeaveTime_Edit"), QStringLiteral("13:00:00"));
    // A lock type that differs from the stored one, which makes saving ask for confirmation first.
    child<RadioGroup>(w, "LockType")->setItemIndex(4);
    // Choosing port index 1 loads that port's device path into the edit; typing a new path then
    // renames the radio item too.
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
    // Cancelling leaves every key as it was in the snapshot.
    EXPECT_EQ(settingsKeys(), before);
    prompt.clear();
    // On the second click the question is answered OK, so the saved notice follows it and two
    // messages are recorded.
    prompt.answerOkCancel(true);
    click(w, "Button1");
    EXPECT_EQ(ended, 1);
    ASSERT_EQ(prompt.shown().size(), 2u);
    EXPECT_EQ(prompt.shown()[1].caption, QStringLiteral("Hotel lock system"));
    EXPECT_EQ(prompt.shown()[1].text,
              QStringLiteral("The settings have been saved.\n\nThe program closes now; start it "
                             "again to use the new settings."));
    EXPECT_EQ(prompt.shown()[1].icon, UserPrompt::Icon::Question);

    // Radio index 1 is written as CommProt=1, and its device as Port2: port keys count from 1.
    // Likewise CommProt=2 goes with Port3 in the next test but one.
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
    // The dialog closes asynchronously; QTRY_VERIFY keeps running the event loop until the pointer
    // is null or the wait times out.
    QTRY_VERIFY(w.isNull());
}

TEST_P(Settings, RefusedValuesWriteNothingAndKeepTheDialogOpen) {
    const QString badTime = QStringLiteral("The check-out time is not a time of day (as 13:00:00).");
    // The shared tail of both reader messages, compared character for character with what the
    // dialog shows.
    const QString rule = QStringLiteral(
        " cannot be kept in the settings file as typed: it must be one line of at most 255 characters, "
        "without control characters, blanks at its ends or enclosing quotes, and must not begin with “[”.");
    const QString badReader = QStringLiteral("The reader") + rule;
    const QString badPcscReader = QStringLiteral("The PC/SC reader") + rule;
    // The reader back-end, or the PC/SC back-end with this reader name.
    auto reader = [](const QString &text) {
        // Typing into the editable back-end box sets the raw text, so a value containing a line
        // break reaches the save check.
        return [text](QWidget *w) { child<QComboBox>(w, "Reader_CB")->setEditText(text); };
    };
    auto pcscReader = [](const QString &text) {
        // Choosing pcsc first enables the PC/SC controls and lists the readers; only then is the
        // bad name typed.
        return [text](QWidget *w) {
            child<QComboBox>(w, "Reader_CB")->setCurrentText(QStringLiteral("pcsc"));
            child<QComboBox>(w, "PcscReader_CB")->setEditText(text);
        };
    };
    struct Case {
        const char *name;
        std::function<void(QWidget *)> enter;
        const char *field;  // where the focus goes
        QString told;
    };
    // Each case enters one bad value after a valid hotel-name change, so any write that did happen
    // would show in the file.
    const Case cases[] = {
        {"check-out time that is not a time", [](QWidget *w) { type(w, "LeaveTime_Edit", QStringLiteral("abc")); },
         "LeaveTime_Edit", badTime},
        {"hour out of range", [](QWidget *w) { type(w, "LeaveTime_Edit", QStringLiteral("25:00:00")); },
         "LeaveTime_Edit", badTime},
        {"device path that is not a path", [](QWidget *w) { type(w, "PortDevice_Edit", QStringLiteral("ttyUSB0")); },
         "PortDevice_Edit", QStringLiteral("A device path must be a full path, as /dev/ttyUSB0.")},
        {"reader back-end with a line break", reader(QStringLiteral("pc\nsc")), "Reader_CB", badReader},
        {"PC/SC reader with a line break", pcscReader(QStringLiteral("ACR122U\nPICC")), "PcscReader_CB", badPcscReader},
        {"PC/SC reader with a tab", pcscReader(QStringLiteral("ACR122U\tPICC")), "PcscReader_CB", badPcscReader},
        {"PC/SC reader beginning with a bracket", pcscReader(QStringLiteral("[Config]")), "PcscReader_CB",
         badPcscReader},
        {"PC/SC reader longer than a value", pcscReader(QString(256, u'A')), "PcscReader_CB", badPcscReader},
        {"PC/SC reader with a blank at its end", pcscReader(QStringLiteral("ACR122U ")), "PcscReader_CB",
         badPcscReader},
        {"PC/SC reader in quotes", pcscReader(QStringLiteral("\"ACR122U\"")), "PcscReader_CB", badPcscReader},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The raw bytes are compared, not the key snapshot, so a write of any kind would be
        // caught, even one that leaves the keys the same.
        const std::string before = readFile(settingsPath().toStdString());
        QPointer<TSystemInfo_Form> w = settingsDialog();
        type(w, "HotelName_Edit", QStringLiteral("Changed"));
        c.enter(w);
        prompt.clear();
        click(w, "Button1");
        EXPECT_EQ(ended, 0);
        EXPECT_EQ(lastMessage(), c.told);
        QWidget *field = child<QWidget>(w, c.field);
        // The focus may rest on a child of the field, such as the line edit inside an editable
        // combo box, so both cases are accepted.
        EXPECT_TRUE(w->focusWidget() == field || field->isAncestorOf(w->focusWidget()));
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(readFile(settingsPath().toStdString()), before);
        // Button3 closes without saving; the file must still be unchanged after the dialog is
        // gone.
        click(w, "Button3");
        QTRY_VERIFY(w.isNull());
        EXPECT_EQ(readFile(settingsPath().toStdString()), before);
    }
}

TEST_P(Settings, TheDialogShowsTheFilesLockSettingsAndTheValuesOfTheLastStart) {
    // The file and LockSystemInfo give different hotel names: the name comes from the last start,
    // while the lock type, port, reader and device come from the file.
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
    // Each port item reads "COMn", two blanks, then its device; the file's Port3 replaces the
    // device of the third item.
    ASSERT_EQ(ports.size(), 4);
    EXPECT_EQ(ports[0], QStringLiteral("COM1  /dev/ttyS0"));
    EXPECT_EQ(ports[2], QStringLiteral("COM3  /dev/ttyACM0"));
    // Opening refills LockInfo from the file, so the value from the last start is overwritten.
    EXPECT_EQ(LockInfo.LockType, 3);  // refilled from the file on opening
    // Another back-end: the PC/SC readers are not asked for.
    EXPECT_EQ(listings, 0);
    expectPcscChoice(w, false);
}

TEST_P(Settings, ChoosingPcscListsItsReadersAndSavesTheOneChosen) {
    const auto before = settingsKeys();
    QPointer<TSystemInfo_Form> w = settingsDialog();
    auto *backEnd = child<QComboBox>(w, "Reader_CB");
    auto *choice = child<QComboBox>(w, "PcscReader_CB");
    // With no Reader key in the file the back-end is sim, and until a listing is made the PC/SC
    // choice holds only its first entry.
    EXPECT_EQ(items(backEnd), QStringList({QStringLiteral("sim"), QStringLiteral("pcsc")}));
    EXPECT_EQ(backEnd->currentText(), QStringLiteral("sim"));
    EXPECT_EQ(items(choice), QStringList{FirstReader});
    expectPcscChoice(w, false);
    EXPECT_EQ(listings, 0);

    // Switching to pcsc enables the controls and lists the readers once; the first entry stays
    // selected.
    backEnd->setCurrentText(QStringLiteral("pcsc"));
    expectPcscChoice(w, true);
    EXPECT_EQ(listings, 1);
    EXPECT_EQ(items(choice), QStringList({FirstReader, Acr, Utrust}));
    EXPECT_EQ(choice->currentIndex(), 0);
    EXPECT_EQ(pcscState(w), QStringLiteral("PC/SC readers found: 2"));
    saveScreenshot(w, QStringLiteral("SystemInfo_Form-pcsc"));
    // Back and forth: listed once; the search lists again.
    backEnd->setCurrentText(QStringLiteral("sim"));
    expectPcscChoice(w, false);
    backEnd->setCurrentText(QStringLiteral("pcsc"));
    EXPECT_EQ(listings, 1);
    click(w, "PcscSearch_Bt");
    EXPECT_EQ(listings, 2);

    // Index 2 is the second listed reader, counting the first entry as index 0.
    choice->setCurrentIndex(2);
    prompt.clear();
    click(w, "Button1");
    EXPECT_EQ(ended, 1);
    auto expected = before;
    expected["Config/Reader"] = "pcsc";
    // The full listed name is saved, next to the back-end.
    expected["Config/PcscReader"] = Utrust.toStdString();
    EXPECT_EQ(settingsKeys(), expected);
}

// The reader of the settings is chosen when the dialog opens, also when it is not plugged in;
// searching again keeps what is chosen, and the first entry stands for no reader named.
TEST_P(Settings, TheReaderOfTheSettingsStaysChosenWhenAbsent) {
    // The file names a PC/SC reader that the listing does not contain.
    folder->appendSettings("[Config]\nReader=pcsc\nPcscReader=OMNIKEY\n");
    const auto before = settingsKeys();
    QPointer<TSystemInfo_Form> w = settingsDialog();
    auto *choice = child<QComboBox>(w, "PcscReader_CB");
    EXPECT_EQ(listings, 1);
    expectPcscChoice(w, true);
    // The configured name is appended after the listed readers so it stays chosen even though it
    // is absent.
    EXPECT_EQ(items(choice), QStringList({FirstReader, Acr, Utrust, QStringLiteral("OMNIKEY")}));
    EXPECT_EQ(choice->currentText(), QStringLiteral("OMNIKEY"));

    // Text that matches no listed name in full is kept as typed across a search.
    choice->setEditText(QStringLiteral("ACR122U"));  // part of a name, as typed
    listReaders({});
    click(w, "PcscSearch_Bt");
    // The search rebuilds the list from the empty listing: the first entry, then the text kept as
    // typed.
    EXPECT_EQ(items(choice), QStringList({FirstReader, QStringLiteral("ACR122U")}));
    EXPECT_EQ(choice->currentText(), QStringLiteral("ACR122U"));
    EXPECT_EQ(pcscState(w), QStringLiteral("No PC/SC reader found: plug the reader in and search again."));

    // The first entry: no reader named. Saving writes it empty; the back-end, unchanged, is left.
    choice->setCurrentIndex(0);
    click(w, "Button1");
    EXPECT_EQ(ended, 1);
    auto expected = before;
    // The key stays in the file with an empty value; Reader keeps its old value pcsc, which the
    // snapshot already holds.
    expected["Config/PcscReader"] = "";
    EXPECT_EQ(settingsKeys(), expected);
}

// A reader chosen and then left with another back-end is not saved.
TEST_P(Settings, ThePcscReaderIsKeptWhenAnotherBackEndIsChosen) {
    const auto before = settingsKeys();
    QPointer<TSystemInfo_Form> w = settingsDialog();
    child<QComboBox>(w, "Reader_CB")->setCurrentText(QStringLiteral("pcsc"));
    // Index 1 is the first listed reader.
    child<QComboBox>(w, "PcscReader_CB")->setCurrentIndex(1);
    child<QComboBox>(w, "Reader_CB")->setCurrentText(QStringLiteral("sim"));
    type(w, "HotelName_Edit", QStringLiteral("Harbour Inn"));
    click(w, "Button1");
    EXPECT_EQ(ended, 1);
    auto expected = before;
    expected["SystemInfo/HotelName"] = "Harbour Inn";
    // Only the hotel name differs: with the back-end set back to sim, neither Reader nor
    // PcscReader is added to the file.
    EXPECT_EQ(settingsKeys(), expected);
}

// The state line tells what the listing gave, in the operator's language, and the dialog's fixed
// size holds each text whole.
TEST_P(Settings, TheStateLineTellsWhatTheListingGave) {
    const struct {
        const char *name;
        int16_t result;  // a failure, or the readers below are listed
        QStringList readers;
        QString state;
    } cases[] = {
        {"one reader", 0, {Acr}, QStringLiteral("PC/SC readers found: 1")},
        {"no reader", 0, {}, QStringLiteral("No PC/SC reader found: plug the reader in and search again.")},
        {"service not reachable",
         rlMakeCardMachineConn,
         {},
         QStringLiteral("The PC/SC service cannot be reached: install pcscd and plug the reader in.")},
        {"built without PC/SC",
         rlNonSupportDoing,
         {},
         QStringLiteral("This build of the program has no PC/SC support.")},
        {"another failure", rlOtherError, {}, QStringLiteral("The PC/SC readers could not be listed.")},
    };
    // With pcsc as the back-end, the dialog lists at opening and the search button is enabled.
    folder->appendSettings("[Config]\nReader=pcsc\n");
    // With 1033 the texts must equal the expected ones exactly; with the other language each text
    // must be present and differ, which shows it was translated.
    for (int language : {1033, 2052}) {
        SCOPED_TRACE(language);
        LockSystemInfo.LanguageID = language;
        QPointer<TSystemInfo_Form> w = settingsDialog();
        auto *state = child<QLabel>(w, "PcscState_Label");
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const auto &c = cases[i];
            SCOPED_TRACE(c.name);
            // A negative result is set as a failure code; otherwise the case's readers are listed.
            if (c.result < 0) {
                failListing(c.result);
            } else {
                listReaders(c.readers);
            }
            click(w, "PcscSearch_Bt");
            if (language == 1033) {
                EXPECT_EQ(state->text(), c.state);
            } else {
                EXPECT_FALSE(state->text().isEmpty());
                EXPECT_NE(state->text(), c.state);
            }
            // The choice holds the first entry plus each listed reader; a failure lists none,
            // leaving 1.
            EXPECT_EQ(child<QComboBox>(w, "PcscReader_CB")->count(), 1 + c.readers.size());
            // The label must be at least as wide as its text needs, so the fixed dialog size shows
            // each message whole.
            EXPECT_GE(state->width(), state->sizeHint().width());
            saveScreenshot(w, QStringLiteral("SystemInfo_Form-pcsc-%1-%2").arg(language).arg(i));
        }
        // Nothing here ends the dialog, so it is deleted before the next language opens a new one.
        delete w.data();
    }
    // Restores the language so the tests that follow see the texts compared here.
    LockSystemInfo.LanguageID = 1033;
}

// ---- The database connection dialog ----

class Connection : public Settings {
protected:
    // Uses the same counting hook as settingsDialog, so ended tells whether the connection dialog
    // would have closed the program.
    TCdForm *connectionDialog() {
        auto *w = shown(new TCdForm);
        w->endProgram = [this] { ++ended; };
        return w;
    }
    // Page 1 is the server page, the one ConnType 1 opens on; the server, user and password fields
    // are filled there.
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
    // The page index equals the ConnType written to the file: 0 opens page 0 and 1 opens page 1.
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        folder->setSetting("Client Config", "ConnType", std::to_string(type));
        // unique_ptr deletes each dialog before the next kind is tried.
        std::unique_ptr<TCdForm> w(connectionDialog());
        EXPECT_EQ(child<QTabWidget>(w.get(), "PageControl1")->currentIndex(), type);
        saveScreenshot(w.get(), QStringLiteral("CdForm-page%1").arg(type));
    }
}

TEST_P(Connection, AFailedTestWritesNothingAndLeavesTheSharedConnectionOpen) {
    const std::string before = readFile(settingsPath().toStdString());
    QPointer<TCdForm> w = connectionDialog();
    // A server address the test expects the connection to fail against.
    choosePostgres(w, QStringLiteral("127.0.0.1:1"));
    // Test and Save are checked one after the other on the same dialog, and each must fail the
    // same way.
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
        // A failed connection must not leave a password file behind.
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
    // The missing-file notice comes first, then the connection failure.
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
    // After a pick that does not exist, the path typed before is kept.
    EXPECT_EQ(child<QPlainTextEdit>(w, "Memo_DbPath")->toPlainText(), folder->path(QStringLiteral("db/nowhere.db")));
    // A file that does exist replaces the typed path.
    w->chooseFile = [this] { return folder->path(QStringLiteral("db/Language.db")); };
    click(w, "Button1");
    EXPECT_EQ(child<QPlainTextEdit>(w, "Memo_DbPath")->toPlainText(), folder->path(QStringLiteral("db/Language.db")));
}

// A file that is not a lock database is refused by Test and by Save, with the reason: saving it
// would leave every desk unable to log on at the next start.
TEST_P(Connection, AFileThatIsNotALockDatabaseIsNotSaved) {
    const std::string before = readFile(settingsPath().toStdString());
    // A zero-byte file, which the dialog refuses as empty.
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
    // postgresServer gives an optional address; without one the test is skipped instead of
    // failing.
    const auto server = postgresServer();
    if (!server) GTEST_SKIP() << "no PostgreSQL server";
    // A password left in the file in clear text, which saving is expected to remove.
    folder->appendSettings("[Client Config]\nPass=left-in-clear\n");
    QPointer<TCdForm> w = connectionDialog();
    choosePostgres(w, QString::fromStdString(*server));
    click(w, "But_Test");
    // The last message is streamed into the failure output, so an unexpected prompt count shows
    // what was said.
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
    // The Pass key is removed and the typed password appears nowhere in the settings file; it is
    // kept only in the separate password file.
    EXPECT_FALSE(ini.hasKey("Client Config", "Pass"));
    EXPECT_EQ(readFile(settingsPath().toStdString()).find("s3cret-Pw"), std::string::npos);
    EXPECT_EQ(ReadServerPassword(), QStringLiteral("s3cret-Pw"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(ServerPasswordFile()).constData(), &st), 0);
    // 0600 means only the owner can read and write the password file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The saved connection kind is copied into LockSystemInfo as well.
    EXPECT_EQ(LockSystemInfo.ConnType, 1);
    EXPECT_TRUE(sharedConnectionWorks());
}

TEST_P(Connection, SavingAReachableServerKeepsTheDialogOpen) {
    const auto server = postgresServer();
    if (!server) GTEST_SKIP() << "no PostgreSQL server";
    QPointer<TCdForm> w = connectionDialog();
    choosePostgres(w, QString::fromStdString(*server));
    click(w, "But_Save");
    // Save confirms with a single message and, unlike Test, neither ends the program nor closes
    // the dialog.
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
    // A default-constructed TLockSystemInfo stands for a start before the settings are read.
    LockSystemInfo = TLockSystemInfo{};
    folder->setSetting("Client Config", "ConnType", "1");
    folder->setSetting("Client Config", "ServerName", "127.0.0.1:1");
    int shownTimes = 0;
    ScriptedPrompt startup;
    // CreateLockDb is expected to fail and to call the callback once, which opens the dialog while
    // the settings are still unread.
    EXPECT_FALSE(CreateLockDb(startup, [&] {
        ++shownTimes;
        std::unique_ptr<TCdForm> w(connectionDialog());
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Config database"));
        // The button caption expected here is one of the built-in texts.
        EXPECT_EQ(child<QPushButton>(w.get(), "But_Test")->text(), QStringLiteral("测试"));
        EXPECT_EQ(child<QTabWidget>(w.get(), "PageControl1")->currentIndex(), 1);
        EXPECT_EQ(field(w.get(), "E_ServerName"), QStringLiteral("127.0.0.1:1"));
    }));
    EXPECT_EQ(shownTimes, 1);
}

TEST_P(Connection, Pictures) {
    // The pictures helper is run for both dialog classes under their window names.
    pictures<TSystemInfo_Form>(QStringLiteral("SystemInfo_Form"));
    pictures<TCdForm>(QStringLiteral("CdForm"));
}

// Both suites are instantiated with SQLite only.
INSTANTIATE_TEST_SUITE_P(Files, Settings, ::testing::Values(DbKind::SQLite), backendName);
INSTANTIATE_TEST_SUITE_P(Files, Connection, ::testing::Values(DbKind::SQLite), backendName);

}  // namespace
