// The first-start wizard, offscreen: its steps in both languages, what each step refuses, the
// encoders it lists, and a complete set-up of an embedded desk that ends at a database whose
// SYSTEM logs on with the password chosen.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QStackedWidget>

#include "EncoderResults.h"
#include "IniFile.h"
#include "app/core/Database.h"
#include "app/core/ProgramHome.h"
#include "app/core/Settings.h"
#include "app/operators/Operators.h"
#include "app/setup/FirstStart.h"
#include "gui/base/RadioGroup.h"
#include "gui/base/Screenshot.h"
#include "gui/setup/SetupWizardForm.h"
#include "tests/support/LanguageFolder.h"
#include "tests/support/TopLevelWindows.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// The one reader name the PC/SC lister in SetUp reports; the encoder list must show it.
const QString Reader = QStringLiteral("ACS ACR122U PICC Interface 00 00");

class Wizard : public ::testing::Test {
protected:
    // Each test gets an empty temporary program home, the language set to 1033, and a language
    // database in that folder.
    void SetUp() override {
        home = QString::fromStdString(dir.path());
        ProgramHome::set(home);
        LockSystemInfo = {};
        LockSystemInfo.LanguageID = 1033;
        ASSERT_TRUE(useFolderLanguageDb(home, prompt));
        ASSERT_TRUE(NeedsFirstStart());
        // Serial ports and PC/SC readers come from these fixed lists, so the encoder list is the
        // same on every machine.
        SetSerialPortLister([] {
            return QList<EncoderChoice>{
                {EncoderChoice::Kind::Serial, QStringLiteral("/dev/ttyUSB3"), QStringLiteral("TEMIC Card Lock Device")},
                {EncoderChoice::Kind::Serial, QStringLiteral("/dev/ttyS0"), {}}};
        });
        // Writes the names newline-terminated into names, then a NUL, and returns the count 1.
        // When the text and its NUL do not fit in size bytes, it returns rlParameterInvalid.
        SetPcscReaderLister([](char *names, int16_t size) -> int16_t {
            const QByteArray text = Reader.toUtf8() + '\n';
            if (text.size() >= size) return rlParameterInvalid;
            std::copy(text.begin(), text.end(), names);
            names[text.size()] = '\0';
            return 1;
        });
    }
    // Both listers are emptied so that later tests do not see these lists. dm is deleted because a
    // complete set-up opens the database.
    void TearDown() override {
        deleteTopLevelWindows();
        SetSerialPortLister({});
        SetPcscReaderLister({});
        setLanguageEnvironment({});
        delete dm;
        dm = nullptr;
        LockSystemInfo = {};
    }
    // Waits until the window is exposed, so clicks and screenshots act on a form that is really
    // shown.
    TSetupWizard_Form *open() {
        auto *w = new TSetupWizard_Form;
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        return w;
    }
    static QString label(QWidget *w, const char *name) { return child<QLabel>(w, name)->text(); }
    static QStringList encoders(QWidget *w) {
        QStringList out;
        auto *list = child<QListWidget>(w, "Encoder_List");
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    // Selects by item data, the language id, rather than by row. findData returns -1 for an
    // unknown id, which clears the selection.
    static void chooseLanguage(QWidget *w, int id) {
        auto *box = child<QComboBox>(w, "Language_CB");
        box->setCurrentIndex(box->findData(id));
    }
    // The last message box's text, and that there was one.
    QString lastMessage() const { return prompt.shown().empty() ? QString() : prompt.shown().back().text; }
    std::string setting(const char *section, const char *key) const {
        return IniFile(settingsPath().toStdString()).readString(section, key, "<absent>");
    }

    TempDir dir;
    QString home;
    ScriptedPrompt prompt;
};

TEST_F(Wizard, EveryStepInBothLanguages) {
    QPointer<TSetupWizard_Form> w = open();
    for (const int language : {2052, 1033}) {
        chooseLanguage(w, language);
        for (int step = 0; step < TSetupWizard_Form::StepCount; ++step) {
            // The page is set back to the first step directly, so every step is reached by a fresh
            // walk of Next clicks.
            child<QStackedWidget>(w, "Pages")->setCurrentIndex(0);
            while (w->step() < step) {
                const int before = w->step();
                w->Next_BtClick();
                // Each Next must advance the step; if it does not, the refusal it showed is
                // printed.
                ASSERT_GT(w->step(), before) << lastMessage().toStdString();
            }
            saveScreenshot(w, QStringLiteral("SetupWizard_Form-%1-step%2").arg(language).arg(step + 1));
            const QString stepLine = label(w, "Step_Label");
            // Under 2052 the step line starts with "第 N 步", and under 1033 with "Step N of 5",
            // numbered from one.
            EXPECT_TRUE(stepLine.startsWith(language == 2052 ? QStringLiteral("第 %1 步").arg(step + 1)
                                                             : QStringLiteral("Step %1 of 5").arg(step + 1)))
                << stepLine.toStdString();
            // The last step finishes; the others go on.
            EXPECT_EQ(child<QPushButton>(w, "Finish_Bt")->isVisible(), step == TSetupWizard_Form::PasswordStep);
            EXPECT_EQ(child<QPushButton>(w, "Next_Bt")->isVisible(), step != TSetupWizard_Form::PasswordStep);
        }
        // Back to the first step before the language changes for the next pass.
        while (w->step() > 0)
            w->Back_BtClick();
    }
    EXPECT_TRUE(prompt.shown().empty()) << lastMessage().toStdString();
    EXPECT_TRUE(NeedsFirstStart()) << "going through the steps stores nothing";
}

TEST_F(Wizard, ListsTheSimulatorFirstThenTheReadersAndPortsFound) {
    QPointer<TSetupWizard_Form> w = open();
    // Two Next clicks with the default choices (the embedded database) reach the encoder step.
    w->Next_BtClick();
    w->Next_BtClick();
    ASSERT_EQ(w->step(), TSetupWizard_Form::EncoderStep) << lastMessage().toStdString();
    EXPECT_EQ(encoders(w), (QStringList{QStringLiteral("Simulated encoder (no hardware: virtual cards, for trying the "
                                                       "program)"),
                                        QStringLiteral("PC/SC reader: ") + Reader,
                                        QStringLiteral("PC/SC: the first reader with a card on it"),
                                        QStringLiteral("Serial port: /dev/ttyUSB3 – TEMIC Card Lock Device"),
                                        QStringLiteral("Serial port: /dev/ttyS0")}));
    EXPECT_EQ(child<QListWidget>(w, "Encoder_List")->currentRow(), 0) << "the simulator is preselected";
    // The counts match the lists from SetUp: one reader, two serial ports.
    EXPECT_EQ(label(w, "EncoderState_Label"), QStringLiteral("PC/SC readers found: 1. Serial ports found: 2."));
    // The choice made stays chosen through another search and another language.
    child<QListWidget>(w, "Encoder_List")->setCurrentRow(1);
    w->Search_BtClick();
    chooseLanguage(w, 2052);
    EXPECT_EQ(child<QListWidget>(w, "Encoder_List")->currentRow(), 1);
    EXPECT_EQ(encoders(w).at(1), QStringLiteral("PC/SC 读卡器：") + Reader);
    EXPECT_EQ(w->choices().encoder, (EncoderChoice{EncoderChoice::Kind::Pcsc, Reader, {}}));
}

TEST_F(Wizard, AServerThatDoesNotAnswerKeepsTheWizardOnItsStep) {
    QPointer<TSetupWizard_Form> w = open();
    w->Next_BtClick();
    // Item 1 is the server database, which disables the embedded path.
    child<RadioGroup>(w, "DbKind_RG")->setItemIndex(1);
    EXPECT_FALSE(child<QLineEdit>(w, "DbPath_Edit")->isEnabled());
    // An address where the connection cannot be made, so the test on Next fails.
    type(w, "ServerName_Edit", QStringLiteral("127.0.0.1:1"));
    type(w, "UserName_Edit", QStringLiteral("postgres"));
    w->Next_BtClick();
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->step(), TSetupWizard_Form::DatabaseStep);
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("The database cannot be reached: ")))
        << lastMessage().toStdString();
    // The reason is shown both as a message and in the step's own label.
    EXPECT_EQ(label(w, "TestState_Label"), lastMessage());
    EXPECT_TRUE(NeedsFirstStart());
}

TEST_F(Wizard, AnEmbeddedDeskFromTheFirstStepToTheDatabase) {
    QPointer<TSetupWizard_Form> w = open();
    // Switching to 2052 and back checks that the language chosen last is the one stored
    // (LanguageID "1033" below).
    chooseLanguage(w, 2052);
    chooseLanguage(w, 1033);
    w->Next_BtClick();
    EXPECT_EQ(child<QLineEdit>(w, "DbPath_Edit")->text(), QStringLiteral("db/lock.db"));
    w->Next_BtClick();
    ASSERT_EQ(w->step(), TSetupWizard_Form::EncoderStep) << lastMessage().toStdString();
    // LockType item 2 is stored as "2". Encoder row 3, after the simulator, the named reader and
    // "any reader", is /dev/ttyUSB3, stored as Ports/Port1.
    child<RadioGroup>(w, "LockType_RG")->setItemIndex(2);
    child<QListWidget>(w, "Encoder_List")->setCurrentRow(3);
    w->Next_BtClick();

    // The hotel code is refused until it is eight hexadecimal digits; one digit too many is
    // refused too, never cut to eight.
    type(w, "HotelName_Edit", QStringLiteral("Seaview"));
    // "12G45678" has a non-hex G; "0A1B2C3D4" has nine digits.
    for (const QString &bad : {QStringLiteral("12G45678"), QStringLiteral("0A1B2C3D4")}) {
        type(w, "HotelCode_Edit", bad);
        w->Next_BtClick();
        EXPECT_EQ(w->step(), TSetupWizard_Form::HotelStep) << bad.toStdString();
        EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("The hotel code is eight hexadecimal digits")));
    }
    type(w, "HotelCode_Edit", QStringLiteral("0a1b2c3d"));
    w->Next_BtClick();
    ASSERT_EQ(w->step(), TSetupWizard_Form::PasswordStep);
    EXPECT_TRUE(label(w, "PasswordNote_Label").startsWith(QStringLiteral("SYSTEM is the administrator of the new")));

    // SYSTEM's password: refused empty, mismatched and as the seed; nothing is stored meanwhile.
    struct Try {
        QString password, repeated, refusal;
    };
    // Each refused Finish must leave the form open with its refusal as the last message, and the
    // folder still needing a first start.
    for (const Try &t : {Try{{}, {}, QStringLiteral("Choose SYSTEM's password")},
                         Try{QStringLiteral("s3cret"), QStringLiteral("s3cre"), QStringLiteral("The password and its")},
                         Try{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Choose a password other")}}) {
        type(w, "SystemPassword_Edit", t.password);
        type(w, "RepeatPassword_Edit", t.repeated);
        click(w, "Finish_Bt");
        ASSERT_FALSE(w.isNull());
        EXPECT_TRUE(lastMessage().startsWith(t.refusal)) << lastMessage().toStdString();
        EXPECT_TRUE(NeedsFirstStart());
    }
    type(w, "SystemPassword_Edit", QStringLiteral("s3cret"));
    type(w, "RepeatPassword_Edit", QStringLiteral("s3cret"));
    click(w, "Finish_Bt");
    // A successful Finish closes the form. The QPointer is null if the form was also deleted.
    EXPECT_TRUE(w.isNull() || !w->isVisible());

    EXPECT_EQ(setting("SystemInfo", "LanguageID"), "1033");
    EXPECT_EQ(setting("Client Config", "ConnType"), "0");
    EXPECT_EQ(setting("Config", "LockType"), "2");
    EXPECT_EQ(setting("Config", "Reader"), "<absent>");
    EXPECT_EQ(setting("Ports", "Port1"), "/dev/ttyUSB3");
    EXPECT_EQ(setting("SystemInfo", "HotelName"), "Seaview");
    EXPECT_EQ(setting("SystemInfo", "Pass"), "0A1B2C3D");
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/db/lock.db")));
    EXPECT_EQ(CheckLogon(QStringLiteral("SYSTEM"), QStringLiteral("s3cret")).result, LogonResult::LoggedOn);
}

TEST_F(Wizard, CancelStoresNothing) {
    QPointer<TSetupWizard_Form> w = open();
    w->Next_BtClick();
    click(w, "Cancel_Bt");
    EXPECT_TRUE(w.isNull() || !w->isVisible());
    EXPECT_TRUE(NeedsFirstStart());
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/db/lock.db")));
}

}  // namespace
