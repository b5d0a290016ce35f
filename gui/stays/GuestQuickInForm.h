// The quick check-in window: one guest card for one to eight rooms and a stay period. The window
// gathers the values and hands them to QuickCheckIn; card calls run under a busy indicator.
#pragma once

#include <QList>
#include <memory>
#include <optional>

#include "app/cards/CommonDoors.h"
#include "gui/base/BaseWindow.h"

class QSpinBox;

namespace Ui {
class TGuestQuickIn_Form;
}

namespace pardova {

class TGuestQuickIn_Form : public BaseDialog {
    Q_OBJECT

public:
    explicit TGuestQuickIn_Form(QWidget *parent = nullptr);
    ~TGuestQuickIn_Form() override;

    // Up to eight rooms into the room fields in order (further rooms are ignored); the box for
    // more rooms is ticked when more than one room is given.
    void setRooms(const QList<int> &rooms);

    void MoreRoom_CBClick();
    void SpinEdit4Change();
    void DatesChange();
    void DefaultCommondoors_CBClick();
    void CommonDoor_BtClick();
    void Lift_BtClick();
    void se_Room1Change();
    void Confirm_BtClick();
    void RoomList_BtClick();

private:
    enum Message {
        MsgOccupied = 0,
        MsgCaption = 1,
        MsgSeveralRooms = 2,
        MsgCardNotEmpty = 3,
        MsgNotRecorded = 4,
        MsgNotWritable = 5,
        MsgLiftFailed = 6,
        MsgBadValidity = 7,
        MsgNoRoom = 8,
        MsgInvalidRoom = 9,
        MsgInfoCaption = 10,
        MsgCardLimit = 11
    };
    QSpinBox *roomField(int k) const;  // k from 1 to 8
    // The ranges with the first one made the building and floor of room 1.
    LiftRanges room1LiftRange(LiftRanges ranges) const;

    std::unique_ptr<Ui::TGuestQuickIn_Form> ui;
    CommonDoorWords commonDoors_;
    // The lift ranges from the lift dialog; until it was used the card takes room 1's.
    std::optional<LiftRanges> liftRanges_;
    bool coupling_ = false;  // one of the day-count and date fields is following the other
};

}  // namespace pardova
