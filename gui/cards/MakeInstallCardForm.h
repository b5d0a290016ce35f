// The setting-card window: programs locks. A setting card tells the lock of the current room of
// the list (or of the chosen common door) which door it guards; the hand-held programmer is sent
// the time, or the room list (or the 32 common doors) to carry to the locks itself. The work is
// done by the setting-card logic; a card call runs under a busy indicator, a hand-held list is
// sent off the window's thread with its progress in the status bar and a Cancel button.
#pragma once

#include <QList>
#include <atomic>
#include <memory>

#include "app/cards/CommonDoors.h"
#include "app/stays/RoomList.h"
#include "gui/base/BaseWindow.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStandardItemModel;

namespace Ui {
class TMakeInstallCard_Form;
}

namespace pardova {

struct HandHeldTransfer;
struct HandHeldResult;

class TMakeInstallCard_Form : public BaseDialog {
    Q_OBJECT

public:
    explicit TMakeInstallCard_Form(QWidget *parent = nullptr);
    ~TMakeInstallCard_Form() override;

    void Query_BtClick();
    void MakeCard_BtClick();
    void CommonDoor_BtClick();
    void VerifyCard_BtClick();
    void PDA_SetTime_BtClick();
    void PDA_SetRm_BtClick();
    // Stops a running hand-held transfer after the record being sent.
    void cancelTransfer();

    const QList<RoomListRow> &rows() const { return rows_; }
    bool transferRunning() const { return transferRunning_; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    enum Message {
        MsgCaption = 0,
        MsgNoRight = 1,
        MsgSending = 2,       // %s: the room or door being sent
        MsgSent = 3,          // %s: the number of entries sent
        MsgNotSent = 4,       // %s: how many rooms, the first of them
        MsgCancelled = 5,     // %s: entries sent, entries to send
        MsgStopped = 6,       // %s: entries sent, entries to send
        MsgSendingTime = 7,   // the busy indicator
        MsgNotANumber = 8,    // %s: what the common-door box holds
        MsgNoSuchDoor = 9,    // %s: the common door's ID
        MsgNotRecorded = 10,  // %s: the database's words
        MsgRoomGone = 11,     // %s: the room
        MsgSendingDoor = 12,  // %s: the door number
    };
    enum Title { TitleAllBuildings = 5, TitleAllFloors = 6, TitleAllRoomTypes = 7 };

    void fillFilters(const RoomListChoices &choices);
    RoomListFilter filter() const;
    // Reads the list again; the room `keep` stays current when it is still listed.
    void loadRooms(int keep = 0);
    void showCurrent();
    int currentRow() const;
    // The operator's group still has the setting-card right (says so when not).
    bool mayProgram();
    void setButtonsEnabled(bool on);
    // Sends the records off the window's thread; the window shows the progress meanwhile.
    HandHeldResult runTransfer(const HandHeldTransfer &transfer, bool doors);
    void showProgress(int sent, int total, int room, bool doors);

    std::unique_ptr<Ui::TMakeInstallCard_Form> ui;
    QStandardItemModel *model_;
    QLabel *progressPanel_;
    QLabel *sparePanel_;
    QProgressBar *progressBar_;
    QPushButton *cancelButton_;
    RoomListChoices choices_;
    QList<RoomListRow> rows_;
    CommonDoorWords commonDoorWords_;
    std::atomic<bool> cancel_{false};
    bool transferRunning_ = false;
};

// Opens the setting-card window modally.
void ShowSettingCardWindow(QWidget *parent);

}  // namespace pardova
