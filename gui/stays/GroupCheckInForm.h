// The group check-in window: the open group bookings, the rooms of the current one, the group and
// the times of a booking, one card per room when the guests arrive, and the booking's check-out.
#pragma once

#include <QList>
#include <memory>
#include <optional>

#include "app/stays/GroupCheckIn.h"
#include "gui/base/BaseWindow.h"

class QStandardItemModel;

namespace Ui {
class TGroupCheckIn_Form;
}

namespace pardova {

class TGroupCheckIn_Form : public BaseDialog {
    Q_OBJECT

public:
    explicit TGroupCheckIn_Form(QWidget *parent = nullptr);
    ~TGroupCheckIn_Form() override;

    // A new booking of these rooms, before the window is shown (the room board's selection).
    void startBooking(const QList<int> &rooms);

    void Add_BtClick();
    void Save_BtClick();
    void CheckOut_BtClick();
    void AddRoom_BtClick();
    void DeleteRoom_BtClick();
    void SelectGroup_BtClick();
    void Encode_BtClick();

    const QList<GroupBooking> &bookings() const { return bookings_; }
    const QList<BookingRoom> &rooms() const { return rooms_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum Message {
        MsgCardNotEmpty = 0,
        MsgCaption = 1,
        MsgHeld = 2,        // %s: the room
        MsgDeleteRoom = 3,  // %s: the room
        MsgCheckOut = 4,    // %s: the booking number
        MsgBadTimes = 5,
        MsgHeldElsewhere = 6,  // %s: the room
        MsgNotRecorded = 7,    // %s: the database's words
    };
    // Reads the open bookings and makes `recId` current, or the last one when it is not listed.
    void loadBookings(std::optional<int> recId = std::nullopt);
    // Reads the rooms of the current booking and makes `room` current, or the first.
    void loadRooms(std::optional<int> room = std::nullopt);
    void bookingChanged();
    void roomChanged();
    const GroupBooking *currentBooking() const;
    const BookingRoom *currentRoom() const;
    void updateEncode();
    QDateTime arrival() const;
    QDateTime departure() const;

    std::unique_ptr<Ui::TGroupCheckIn_Form> ui;
    QStandardItemModel *bookingModel_;
    QStandardItemModel *roomModel_;
    QList<GroupBooking> bookings_;
    QList<BookingRoom> rooms_;
    bool shownOnce_ = false;
};

}  // namespace pardova
