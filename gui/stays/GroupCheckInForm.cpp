/*
 * Group check-in: the top grid lists the open bookings from GroupBookings::Open, and the bottom
 * grid lists the rooms of the current one. bookings_ and rooms_ hold the rows behind each grid in
 * the same order, so currentBooking and currentRoom turn the grid's current row into an entry. A
 * refresh runs loadBookings, then bookingChanged, then loadRooms, then roomChanged, then
 * updateEncode. Signals are blocked while the models are filled, so each refresh runs that chain
 * only once. A booking gets its group and times from Save, and only after that can cards be issued
 * for its rooms. Unsaved bookings are deleted at construction and when Add starts a new one.
 */
#include "gui/stays/GroupCheckInForm.h"

#include <QBrush>
#include <QDateEdit>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimeEdit>

#include "UserPrompt.h"
#include "app/core/Settings.h"
#include "gui/base/BusyCardRunner.h"
#include "gui/base/ErrorMessage.h"
#include "gui/base/Fields.h"
#include "gui/masterdata/MasterDataWindows.h"
#include "gui/stays/StayWindows.h"
#include "ui_GroupCheckInForm.h"

namespace pardova {

namespace {
// Every column but the last fits its texts; the last one takes the rest of the width.
void fitColumns(QTableView *grid) {
    // `c + 1 <` skips the last column, which the constructor sets to stretch instead.
    for (int c = 0; c + 1 < grid->model()->columnCount(); ++c)
        grid->resizeColumnToContents(c);
}
}  // namespace

TGroupCheckIn_Form::TGroupCheckIn_Form(QWidget *parent)
    : BaseDialog(parent),
      ui(std::make_unique<Ui::TGroupCheckIn_Form>()),
      bookingModel_(new QStandardItemModel(this)),
      roomModel_(new QStandardItemModel(this)) {
    ui->setupUi(this);
    // The lists' column titles are stored texts of their grids.
    bookingModel_->setHorizontalHeaderLabels({QStringLiteral("Book ID"), QStringLiteral("Group ID"),
                                              QStringLiteral("Group name"), QStringLiteral("Check-in time"),
                                              QStringLiteral("Check-out time")});
    roomModel_->setHorizontalHeaderLabels(
        {QStringLiteral("Building"), QStringLiteral("Floor"), QStringLiteral("Room"), QStringLiteral("Room type")});
    ui->GroupInfo_DBGrid->setModel(bookingModel_);
    ui->GroupRooms_DBGrid->setModel(roomModel_);
    initLanguage();

    for (QTableView *grid : {ui->GroupInfo_DBGrid, ui->GroupRooms_DBGrid}) {
        QHeaderView *header = grid->horizontalHeader();
        // The header labels must already be set here: the stretched section is the model's last
        // column.
        header->setSectionResizeMode(grid->model()->columnCount() - 1, QHeaderView::Stretch);
        grid->verticalHeader()->hide();
        grid->setWordWrap(false);
    }
    // A selected room reads navy with white text, an occupied one red.
    ui->GroupRooms_DBGrid->setStyleSheet(
        QStringLiteral("QTableView { selection-background-color: navy; selection-color: white; }"));
    ShowLongDates(ui->StartDate_Dtp);
    ShowLongDates(ui->EndDate_Dtp);
    ui->StartTime_Dtp->setDisplayFormat(locale().timeFormat(QLocale::ShortFormat));
    ui->EndTime_Dtp->setDisplayFormat(locale().timeFormat(QLocale::ShortFormat));
    const QDateTime now = QDateTime::currentDateTime();
    ui->StartDate_Dtp->setDate(now.date());
    ui->StartTime_Dtp->setTime(now.time());
    // Example: with DayCount 2, a window opened on the 10th suggests departure on the 12th at
    // LeaveTime.
    ui->EndDate_Dtp->setDate(now.date().addDays(LockSystemInfo.DayCount));
    ui->EndTime_Dtp->setTime(LockSystemInfo.LeaveTime);
    // Save is enabled only once a group ID is in the field (the textChanged handler below); Encode
    // is enabled only by updateEncode.
    ui->Save_Bt->setEnabled(false);
    ui->Encode_Bt->setEnabled(false);

    connect(ui->Add_Bt, &QPushButton::clicked, this, &TGroupCheckIn_Form::Add_BtClick);
    connect(ui->Save_Bt, &QPushButton::clicked, this, &TGroupCheckIn_Form::Save_BtClick);
    connect(ui->CheckOut_Bt, &QPushButton::clicked, this, &TGroupCheckIn_Form::CheckOut_BtClick);
    connect(ui->AddRoom_Bt, &QPushButton::clicked, this, &TGroupCheckIn_Form::AddRoom_BtClick);
    connect(ui->DeleteRoom_Bt, &QPushButton::clicked, this, &TGroupCheckIn_Form::DeleteRoom_BtClick);
    connect(ui->GroupRooms_DBGrid, &QTableView::doubleClicked, this, &TGroupCheckIn_Form::DeleteRoom_BtClick);
    connect(ui->SelectGroup_Bt, &QPushButton::clicked, this, &TGroupCheckIn_Form::SelectGroup_BtClick);
    connect(ui->Encode_Bt, &QPushButton::clicked, this, &TGroupCheckIn_Form::Encode_BtClick);
    connect(ui->Close_Bt, &QPushButton::clicked, this, &TGroupCheckIn_Form::close);
    connect(ui->GroupID_Edit, &QLineEdit::textChanged, this,
            [this](const QString &text) { ui->Save_Bt->setEnabled(!text.isEmpty()); });
    // The room list follows the current booking; the current room drives the room fields, the
    // pickers and Encode.
    connect(ui->GroupInfo_DBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TGroupCheckIn_Form::bookingChanged);
    connect(ui->GroupRooms_DBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TGroupCheckIn_Form::roomChanged);

    // Bookings never saved are dropped: a booking lives past its window only once it has a group.
    try {
        // A DbError is shown, and the window still opens.
        GroupBookings::DeleteUnsaved();
    } catch (const DbError &e) {
        ShowDbError(this, e);
    }
}

TGroupCheckIn_Form::~TGroupCheckIn_Form() = default;

void TGroupCheckIn_Form::startBooking(const QList<int> &rooms) {
    // An empty selection starts nothing, and the lists stay unloaded.
    if (rooms.isEmpty()) return;
    // The new rows take the times of the booking current in the list (none when there is none).
    loadBookings();
    const GroupBooking *current = currentBooking();
    std::optional<int> recId;
    try {
        recId = GroupBookings::Start(rooms, current ? current->inTime : QDateTime(),
                                     current ? current->outTime : QDateTime(), LockSystemInfo.OperatorID);
    } catch (const DbError &e) {
        ShowDbError(this, e);
    }
    // If Start failed, recId is empty and the last booking becomes current.
    loadBookings(recId);
}

void TGroupCheckIn_Form::showEvent(QShowEvent *event) {
    BaseDialog::showEvent(event);
    // Only the first show fills the lists; later shows keep what they display.
    if (shownOnce_) return;
    shownOnce_ = true;
    loadBookings();
}

const GroupBooking *TGroupCheckIn_Form::currentBooking() const {
    const int row = ui->GroupInfo_DBGrid->currentIndex().row();
    // An invalid index has row -1 and yields nullptr, as does a row past the list after a failed
    // read.
    return row >= 0 && row < bookings_.size() ? &bookings_[row] : nullptr;
}

const BookingRoom *TGroupCheckIn_Form::currentRoom() const {
    const int row = ui->GroupRooms_DBGrid->currentIndex().row();
    return row >= 0 && row < rooms_.size() ? &rooms_[row] : nullptr;
}

// Arrival and departure each combine a date picker with a time picker; Save and Encode require
// departure strictly after arrival.
QDateTime TGroupCheckIn_Form::arrival() const {
    return QDateTime(ui->StartDate_Dtp->date(), ui->StartTime_Dtp->time());
}

QDateTime TGroupCheckIn_Form::departure() const {
    return QDateTime(ui->EndDate_Dtp->date(), ui->EndTime_Dtp->time());
}

void TGroupCheckIn_Form::loadBookings(std::optional<int> recId) {
    try {
        bookings_ = GroupBookings::Open();
    } catch (const DbError &e) {
        // On failure the list is emptied, so the grid and bookings_ stay row for row.
        bookings_.clear();
        ShowDbError(this, e);
    }
    const QLocale shown = locale();
    // An unset time shows as an empty cell, not as a formatted invalid date.
    auto when = [&](const QDateTime &t) { return t.isValid() ? shown.toString(t, QLocale::ShortFormat) : QString(); };
    // Filling the list moves its current row more than once: the room list follows once, below.
    const QSignalBlocker quiet(ui->GroupInfo_DBGrid->selectionModel());
    bookingModel_->setRowCount(0);
    // Defaults to the last row. Example: with three bookings and recId not listed, row 2 is
    // current; with none, -1 leaves no current row.
    int current = int(bookings_.size()) - 1;
    for (int i = 0; i < bookings_.size(); ++i) {
        const GroupBooking &b = bookings_[i];
        if (recId && b.recId == *recId) current = i;
        QList<QStandardItem *> row;
        for (const QString &text :
             {QString::number(b.recId), QString::number(b.groupId), b.groupName, when(b.inTime), when(b.outTime)})
            row << new QStandardItem(text);
        bookingModel_->appendRow(row);
    }
    fitColumns(ui->GroupInfo_DBGrid);
    if (current >= 0) ui->GroupInfo_DBGrid->setCurrentIndex(bookingModel_->index(current, 0));
    // Called by hand because the blocked selection model emitted nothing while the list was
    // filled.
    bookingChanged();
}

void TGroupCheckIn_Form::bookingChanged() {
    loadRooms();
}

void TGroupCheckIn_Form::loadRooms(std::optional<int> room) {
    const GroupBooking *booking = currentBooking();
    try {
        // With no current booking, nullopt is passed to GroupBookings::Rooms.
        rooms_ = GroupBookings::Rooms(booking ? std::optional<int>(booking->recId) : std::nullopt);
    } catch (const DbError &e) {
        rooms_.clear();
        ShowDbError(this, e);
    }
    const QSignalBlocker quiet(ui->GroupRooms_DBGrid->selectionModel());
    roomModel_->setRowCount(0);
    // The first room is the default; -1 for an empty list leaves the pickers and fields for
    // roomChanged to clear.
    int current = rooms_.isEmpty() ? -1 : 0;
    for (int i = 0; i < rooms_.size(); ++i) {
        const BookingRoom &r = rooms_[i];
        if (room && r.room == *room) current = i;
        QList<QStandardItem *> row;
        for (const QString &text : {r.buildingName, r.floor.toString(), QString::number(r.room), r.roomType}) {
            auto *item = new QStandardItem(text);
            // All four cells of an occupied room get a red foreground.
            if (r.occupied) item->setForeground(QBrush(Qt::red));
            row << item;
        }
        roomModel_->appendRow(row);
    }
    fitColumns(ui->GroupRooms_DBGrid);
    if (current >= 0) ui->GroupRooms_DBGrid->setCurrentIndex(roomModel_->index(current, 0));
    // Called by hand for the same reason as bookingChanged in loadBookings.
    roomChanged();
}

void TGroupCheckIn_Form::roomChanged() {
    const BookingRoom *room = currentRoom();
    ui->Room_DBEdit->setText(room ? QString::number(room->room) : QString());
    ui->RoomType_DBEdit->setText(room ? room->roomType : QString());
    // The booking's times come into the pickers; a booking without times keeps what they show.
    if (room && room->inTime.isValid()) {
        ui->StartDate_Dtp->setDate(room->inTime.date());
        ui->StartTime_Dtp->setTime(room->inTime.time());
    }
    if (room && room->outTime.isValid()) {
        ui->EndDate_Dtp->setDate(room->outTime.date());
        ui->EndTime_Dtp->setTime(room->outTime.time());
    }
    updateEncode();
}

void TGroupCheckIn_Form::updateEncode() {
    // Cards are written for the rooms of a saved booking: it has its group's name.
    const GroupBooking *booking = currentBooking();
    ui->Encode_Bt->setEnabled(currentRoom() && booking && !booking->groupName.isEmpty());
}

void TGroupCheckIn_Form::Add_BtClick() {
    // The group fields are emptied, which also disables Save through the textChanged handler.
    ui->GroupID_Edit->clear();
    ui->GroupName_Edit->clear();
    try {
        GroupBookings::DeleteUnsaved();
    } catch (const DbError &e) {
        ShowDbError(this, e);
    }
    loadBookings();
    QList<int> chosen;
    // A cancelled room window leaves the reloaded list without a new booking.
    if (!ShowRoomListWindow(this, &chosen)) return;
    startBooking(chosen);
}

void TGroupCheckIn_Form::AddRoom_BtClick() {
    const GroupBooking *current = currentBooking();
    if (!current) {
        // Without a booking the rooms start one.
        Add_BtClick();
        return;
    }
    // Copied before the modal room window opens, so what AddRooms gets does not depend on
    // bookings_ staying unchanged meanwhile.
    const GroupBooking booking = *current;
    QList<int> chosen;
    if (!ShowRoomListWindow(this, &chosen) || chosen.isEmpty()) return;
    std::optional<int> held;
    try {
        held = GroupBookings::AddRooms(booking, chosen, LockSystemInfo.OperatorID);
    } catch (const DbError &e) {
        ShowDbError(this, e);
    }
    // AddRooms may return a room number; MsgHeld reports it to the user.
    if (held)
        windowPrompt().message(message(MsgCaption), FillMessage(message(MsgHeld), {QString::number(*held)}),
                               UserPrompt::Icon::Information);
    // The first chosen room becomes current if it is listed, else the first row.
    loadRooms(chosen.front());
}

void TGroupCheckIn_Form::DeleteRoom_BtClick() {
    const BookingRoom *current = currentRoom();
    if (!current) {
        // With no current room, the click only re-reads the rooms.
        loadRooms();
        return;
    }
    // Copied because the reloads below replace rooms_, where `current` points.
    const BookingRoom room = *current;
    if (!windowPrompt().okCancel(message(MsgCaption), FillMessage(message(MsgDeleteRoom), {QString::number(room.room)}),
                                 UserPrompt::Icon::Question))
        return;
    try {
        // A failed delete is reported and the lists are still reloaded below.
        GroupBookings::DeleteRoom(room.recId, room.room);
    } catch (const DbError &e) {
        ShowDbError(this, e);
    }
    // A booking whose last room went leaves the list.
    if (rooms_.size() > 1)
        loadRooms();
    else
        loadBookings();
}

void TGroupCheckIn_Form::SelectGroup_BtClick() {
    if (const std::optional<ChosenGroup> group = ShowGuestGroupsWindow(this)) {
        ui->GroupID_Edit->setText(QString::number(group->id));
        ui->GroupName_Edit->setText(group->name);
    }
}

void TGroupCheckIn_Form::Save_BtClick() {
    const GroupBooking *current = currentBooking();
    // A click without a current booking or a group ID does nothing.
    if (!current || ui->GroupID_Edit->text().isEmpty()) return;
    const int recId = current->recId;
    // Equal times are rejected as well, as in Encode.
    if (departure() <= arrival()) {
        windowPrompt().message(message(MsgCaption), message(MsgBadTimes), UserPrompt::Icon::Warning);
        return;
    }
    try {
        // The group ID is the field's text read as an integer.
        GroupBookings::Save(recId, ui->GroupID_Edit->text().toInt(), arrival(), departure());
    } catch (const DbError &e) {
        ShowDbError(this, e);
        return;
    }
    // The saved booking stays current: its cards are what comes next.
    loadBookings(recId);
    // Clearing the group fields disables Save until another group is chosen.
    ui->GroupID_Edit->clear();
    ui->GroupName_Edit->clear();
}

void TGroupCheckIn_Form::Encode_BtClick() {
    const GroupBooking *booking = currentBooking();
    const BookingRoom *room = currentRoom();
    // Mirrors updateEncode, since the method is public and may run while the button state is
    // stale.
    if (!booking || !room || booking->groupName.isEmpty()) return;
    if (departure() <= arrival()) {
        windowPrompt().message(message(MsgCaption), message(MsgBadTimes), UserPrompt::Icon::Warning);
        return;
    }
    GroupCardInput input;
    input.booking = *booking;
    input.room = room->room;
    input.inTime = arrival();
    input.outTime = departure();
    // A ticked override box is passed as a loss report; the tolerance and the operator come from
    // the settings.
    input.lossReport = ui->EnOverride_CheckBox->isChecked();
    input.tolerance = LockSystemInfo.TimeTolerance;
    input.user = LockSystemInfo.OperatorID;
    BusyCardRunner runner(this);
    // Asked when the card on the encoder already holds data; OK lets IssueGroupCard go on with it.
    auto clearCard = [this] {
        return windowPrompt().okCancel(message(MsgCaption), message(MsgCardNotEmpty), UserPrompt::Icon::Question);
    };
    try {
        const GroupCardResult r = IssueGroupCard(windowPrompt(), runner, input, clearCard);
        switch (r.outcome) {
            case GroupCardOutcome::HeldElsewhere:
                windowPrompt().message(message(MsgCaption),
                                       FillMessage(message(MsgHeldElsewhere), {QString::number(input.room)}),
                                       UserPrompt::Icon::Warning);
                break;
            case GroupCardOutcome::NotRecorded:
                windowPrompt().message(message(MsgCaption), FillMessage(message(MsgNotRecorded), {r.error}),
                                       UserPrompt::Icon::Warning);
                break;
            // Other outcomes need no message here.
            default:
                break;
        }
    } catch (const DbError &e) {
        ShowDbError(this, e);
    }
    // The room now shows occupied.
    loadRooms(input.room);
}

void TGroupCheckIn_Form::CheckOut_BtClick() {
    const BookingRoom *room = currentRoom();
    // With no current room, nothing is checked out and the bookings are only re-read.
    if (room) {
        const int recId = room->recId;
        // The confirmation names the booking number of the current room; Cancel returns without
        // reloading.
        if (!windowPrompt().okCancel(message(MsgCaption), FillMessage(message(MsgCheckOut), {QString::number(recId)}),
                                     UserPrompt::Icon::Question))
            return;
        try {
            GroupBookings::CheckOut(recId, QDateTime::currentDateTime());
        } catch (const DbError &e) {
            ShowDbError(this, e);
        }
    }
    // A checked-out booking is no longer among the open ones, so it leaves the list.
    loadBookings();
}

}  // namespace pardova
