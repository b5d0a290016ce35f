// The first-start wizard: shown when the program folder has no settings file, before anything
// else. Five steps: the language, the lock database (the embedded file or a PostgreSQL server,
// which must answer a connection test before the wizard goes on), the card technology and the
// encoder (the simulated encoder, the PC/SC readers and the serial ports found), the hotel's
// name and code, and SYSTEM's password in place of the seed one. Nothing is stored before
// Finish; then everything goes through the program's settings and database code.
#pragma once

#include <memory>

#include "app/setup/FirstStart.h"
#include "gui/base/BaseWindow.h"

namespace Ui {
class TSetupWizard_Form;
}

namespace pardova {

class TSetupWizard_Form : public BaseDialog {
    Q_OBJECT
public:
    enum Step { LanguageStep = 0, DatabaseStep, EncoderStep, HotelStep, PasswordStep, StepCount };

    explicit TSetupWizard_Form(QWidget *parent = nullptr);
    ~TSetupWizard_Form() override;

    int step() const;
    void Back_BtClick();
    // Goes to the next step when this one's choices hold (a server must answer first).
    void Next_BtClick();
    void Finish_BtClick();
    void Test_BtClick();
    void Search_BtClick();

    // What the wizard would store now.
    FirstStartChoices choices() const;

private:
    enum Message {
        MsgStep = 0,            // "Step %s of %s: %s"
        MsgFirstStepTitle = 1,  // 1 to 5: the steps' titles
        MsgSimulated = 6,
        MsgPcscReader = 7,
        MsgAnyPcscReader = 8,
        MsgSerialPort = 9,
        MsgFound = 10,
        MsgNoPcscService = 11,
        MsgConnected = 12,
        MsgNotConnected = 13,
        MsgNotALockDb = 14,
        MsgBadHotelCode = 15,
        MsgBadHotelName = 16,
        MsgPasswordEmpty = 17,
        MsgPasswordMismatch = 18,
        MsgPasswordIsSeed = 19,
        MsgPasswordKept = 20,
        MsgWriteFailed = 21,
        MsgDatabaseFailed = 22,
        MsgPasswordFailed = 23,
        MsgDatabaseInUse = 24,
        MsgNewDatabase = 25,
        MsgBadEncoder = 26,
        MsgCaption = 27,
        MsgNoDbPath = 28,
        MsgNewFile = 29,
        MsgChooseFile = 30,
        MsgExistingFile = 31,
    };
    void showStep(int step);
    void retranslate();
    void Language_CBChange();
    void DbKind_RGClick();
    void Browse_BtClick();
    // The connection test of the database step; false (with the reason shown) when it failed.
    bool testDatabase(bool quietWhenConnected);
    // Looks for the encoders anew; showEncoders() writes the list in the language now chosen.
    void listEncoders();
    void showEncoders();
    bool checkHotel();
    void refuse(int msg, QWidget *focus, const QStringList &values = {});

    std::unique_ptr<Ui::TSetupWizard_Form> ui;
    FirstStartChoices defaults_;
    FoundEncoders found_;
    bool encodersListed_ = false;
    bool databaseInUse_ = false;
};

// Runs the wizard; true when it stored the settings (the start goes on), false when it was left.
bool RunSetupWizard();

}  // namespace pardova
