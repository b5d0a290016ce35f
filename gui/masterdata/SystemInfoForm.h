// The lock-system settings dialog: hotel name, default stay, card time tolerance, lock type,
// the encoder's port (with the device path each port number stands for) and the reader
// back-end. Saving writes the settings file and ends the program; the next start reads them.
#pragma once

#include <functional>
#include <memory>

#include "app/masterdata/LockSettings.h"
#include "gui/base/BaseWindow.h"

namespace Ui {
class TSystemInfo_Form;
}

namespace pardova {

class TSystemInfo_Form : public BaseDialog {
    Q_OBJECT
public:
    explicit TSystemInfo_Form(QWidget *parent = nullptr);
    ~TSystemInfo_Form() override;

    void FormCreate();
    void GetLockSoftInfo();
    // False (with the reason told) when a value was refused; nothing is written then.
    bool SaveLockSoftInfo();
    void Button1Click();
    void Button3Click();

    // How the program ends after a save; tests put their own observer here.
    std::function<void()> endProgram;

private:
    // The window's messages: shown after saving, and the refusals while saving.
    enum Message {
        MsgSaved = 0,
        MsgRestart = 1,
        MsgBadLeaveTime = 2,
        MsgBadLockType = 3,
        MsgBadPort = 4,
        MsgBadDevice = 5,
        MsgWriteFailed = 6,
        MsgLockTypeChange = 7,
    };
    void showPortDevices();
    void CommPort_RGClick();
    void PortDevice_EditChange();

    std::unique_ptr<Ui::TSystemInfo_Form> ui;
    LockSoftInfo info_;
    QStringList portCaptions_;
};

}  // namespace pardova
