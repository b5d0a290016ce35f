// The lock-system settings dialog: hotel name, default stay, card time tolerance, lock type,
// the encoder's port (with the device path each port number stands for), the reader back-end
// and, for the PC/SC back-end, the reader to use. Saving writes the settings file and ends the
// program; the next start reads them.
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
    // Lists the PC/SC readers anew; the reader chosen stays chosen.
    void PcscSearch_BtClick();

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
        MsgBadReader = 8,
        MsgBadPcscReader = 9,
        // The first entry of the PC/SC reader choice, and the state line of the listing.
        MsgFirstReader = 10,
        MsgReadersFound = 11,
        MsgNoReader = 12,
        MsgNoPcscService = 13,
        MsgNoPcscBuilt = 14,
        MsgListingFailed = 15,
    };
    void showPortDevices();
    void CommPort_RGClick();
    void PortDevice_EditChange();
    void Reader_CBChange();
    void showPcscReaders(const PcscReaders &readers);
    QString pcscStateText(const PcscReaders &readers) const;
    // The PC/SC reader as chosen: empty for the first entry.
    QString chosenPcscReader() const;
    bool pcscChosen() const;

    std::unique_ptr<Ui::TSystemInfo_Form> ui;
    LockSoftInfo info_;
    QStringList portCaptions_;
    bool pcscListed_ = false;
};

}  // namespace pardova
