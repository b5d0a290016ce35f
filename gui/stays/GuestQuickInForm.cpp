/*
 * Runs the quick check-in window. The constructor shows the optional controls that the lock
 * system's settings turn on and fills the stay period from those settings. The handlers keep the
 * day count and end date in step, track the common doors and lift ranges, and fill room fields
 * from the room list. Confirm_BtClick copies the fields into a QuickCheckInInput and hands it,
 * with the window's messages, to QuickCheckIn under a busy runner; a database error is shown and
 * ends the call. The lift ranges stay unset until the lift dialog is first used, and from then on
 * the first one follows room 1.
 */
#include "gui/stays/GuestQuickInForm.h"
#include "gui/base/ErrorMessage.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QKeySequence>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTimeEdit>
#include <algorithm>
#include <stdexcept>

#include "IniFile.h"
#include "UserPrompt.h"
#include "app/core/Settings.h"
#include "app/masterdata/Rooms.h"
#include "app/stays/QuickCheckIn.h"
#include "gui/base/BusyCardRunner.h"
#include "gui/base/Fields.h"
#include "gui/cards/CheckCardForm.h"
#include "gui/cards/CommonDoorWindows.h"
#include "gui/stays/StayWindows.h"
#include "ui_GuestQuickInForm.h"

namespace pardova {

TGuestQuickIn_Form::TGuestQuickIn_Form(QWidget *parent)
    : BaseDialog(parent), ui(std::make_unique<Ui::TGuestQuickIn_Form>()) {
    ui->setupUi(this);
    initLanguage();

    // Common doors and the lift range of room 1 start afresh with every window.
    commonDoors_ = CommonDoorWords{};
    // The common-door button and the defaults box appear only when DataExtension is on. While the
    // box is ticked the button is disabled, and the default doors are loaded.
    const bool commonDoorsOn = isOn(LockSystemInfo.DataExtension);
    ui->CommonDoor_Bt->setVisible(commonDoorsOn);
    ui->DefaultCommondoors_CB->setVisible(commonDoorsOn);
    ui->CommonDoor_Bt->setEnabled(!ui->DefaultCommondoors_CB->isChecked());
    if (commonDoorsOn) LoadDefaultCommonDoors(commonDoors_);
    ui->Lift_Bt->setVisible(isOn(LockSystemInfo.Lift));
    // The passage box appears only when the settings file has enNormalOPen set to 1;
    // Confirm_BtClick treats a hidden box as unticked.
    ui->Passage_CheckBox->setVisible(settingsFile().readInteger("SystemInfo", "enNormalOPen", 0) == 1);

    const QDateTime now = QDateTime::currentDateTime();
    ShowLongDates(ui->SD_GQI_Dtp);
    ShowLongDates(ui->ED_GQI_Dtp);
    // The dates are filled before the change handlers are connected below. Example: with DayCount
    // 3 and today the 10th, the end date is the 13th at LeaveTime.
    coupling_ = true;
    ui->SD_GQI_Dtp->setDate(now.date());
    ui->ST_GQI_Dtp->setTime(now.time());
    ui->ET_GQI_Dtp->setTime(LockSystemInfo.LeaveTime);
    ui->SpinEdit4->setValue(LockSystemInfo.DayCount);
    ui->ED_GQI_Dtp->setDate(now.date().addDays(LockSystemInfo.DayCount));
    coupling_ = false;
    // Makes the extra room fields' visibility match the box's initial state.
    MoreRoom_CBClick();

    connect(ui->MoreRoom_CB, &QCheckBox::toggled, this, &TGuestQuickIn_Form::MoreRoom_CBClick);
    connect(ui->SpinEdit4, &QSpinBox::valueChanged, this, &TGuestQuickIn_Form::SpinEdit4Change);
    connect(ui->SD_GQI_Dtp, &QDateEdit::dateChanged, this, &TGuestQuickIn_Form::DatesChange);
    connect(ui->ED_GQI_Dtp, &QDateEdit::dateChanged, this, &TGuestQuickIn_Form::DatesChange);
    connect(ui->DefaultCommondoors_CB, &QCheckBox::toggled, this, &TGuestQuickIn_Form::DefaultCommondoors_CBClick);
    connect(ui->Confirm_Bt, &QPushButton::clicked, this, &TGuestQuickIn_Form::Confirm_BtClick);
    connect(ui->Close_Bt, &QPushButton::clicked, this, &TGuestQuickIn_Form::close);
    // Room list (button and F2).
    connect(ui->RoomList_Bt, &QPushButton::clicked, this, &TGuestQuickIn_Form::RoomList_BtClick);
    auto *f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    connect(f2, &QShortcut::activated, this, &TGuestQuickIn_Form::RoomList_BtClick);
    // Lift dialog.
    connect(ui->Lift_Bt, &QPushButton::clicked, this, &TGuestQuickIn_Form::Lift_BtClick);
    connect(ui->se_Room1, &QSpinBox::valueChanged, this, &TGuestQuickIn_Form::se_Room1Change);
    // Common-door dialog.
    connect(ui->CommonDoor_Bt, &QPushButton::clicked, this, &TGuestQuickIn_Form::CommonDoor_BtClick);
    // Card window.
    connect(ui->BitBtn1, &QPushButton::clicked, this, [this] { ShowCardWindow(this); });
}

TGuestQuickIn_Form::~TGuestQuickIn_Form() = default;

QSpinBox *TGuestQuickIn_Form::roomField(int k) const {
    QSpinBox *const fields[] = {ui->se_Room1, ui->se_Room2, ui->se_Room3, ui->se_Room4,
                                ui->se_Room5, ui->se_Room6, ui->se_Room7, ui->se_Room8};
    // k must be from 1 to 8; field k is element k - 1.
    return fields[k - 1];
}

void TGuestQuickIn_Form::setRooms(const QList<int> &rooms) {
    for (int k = 1; k <= 8 && k <= rooms.size(); ++k)
        roomField(k)->setValue(rooms[k - 1]);
    // This only ever ticks the box, never unticks it. The toggled signal then shows the extra
    // fields.
    if (rooms.size() > 1) ui->MoreRoom_CB->setChecked(true);
}

void TGuestQuickIn_Form::MoreRoom_CBClick() {
    const bool more = ui->MoreRoom_CB->isChecked();
    for (int k = 2; k <= 8; ++k)
        roomField(k)->setVisible(more && (k <= 4 || isOn(LockSystemInfo.RoomExtension)));
}

void TGuestQuickIn_Form::SpinEdit4Change() {
    // coupling_ stops a loop: setting the end date fires dateChanged, and DatesChange must not
    // then rewrite the day count.
    if (coupling_) return;
    coupling_ = true;
    // Example: a start on the 10th with a day count of 5 gives an end on the 15th.
    ui->ED_GQI_Dtp->setDate(ui->SD_GQI_Dtp->date().addDays(ui->SpinEdit4->value()));
    coupling_ = false;
}

void TGuestQuickIn_Form::DatesChange() {
    if (coupling_) return;
    coupling_ = true;
    // Example: a start on the 10th and an end on the 8th give -2, which QSpinBox clamps to its
    // minimum.
    ui->SpinEdit4->setValue(int(ui->SD_GQI_Dtp->date().daysTo(ui->ED_GQI_Dtp->date())));
    coupling_ = false;
}

void TGuestQuickIn_Form::DefaultCommondoors_CBClick() {
    const bool defaults = ui->DefaultCommondoors_CB->isChecked();
    ui->CommonDoor_Bt->setEnabled(!defaults);
    // Ticking reloads the defaults, replacing doors chosen in the dialog; unticking keeps the
    // current doors.
    if (defaults) LoadDefaultCommonDoors(commonDoors_);
}

void TGuestQuickIn_Form::RoomList_BtClick() {
    // The k-th selected row's room into room field k; fields beyond keep their value, and the
    // box for more rooms stays as the operator set it.
    QList<int> rooms;
    // A cancelled room list changes nothing.
    if (!ShowRoomListWindow(this, &rooms)) return;
    for (int k = 1; k <= 8 && k <= rooms.size(); ++k)
        roomField(k)->setValue(rooms[k - 1]);
}

void TGuestQuickIn_Form::CommonDoor_BtClick() {
    // Only OK changes the doors.
    ShowCommonDoorWindow(this, CommonDoorChooseMode, commonDoors_);
}

LiftRanges TGuestQuickIn_Form::room1LiftRange(LiftRanges ranges) const {
    // GetRoomLocation gets the room in element 0, and its results are read from elements 1 and 2.
    // Callers catch the DbError it can raise.
    int16_t location[4] = {static_cast<int16_t>(ui->se_Room1->value()), 0, 0, 0};
    GetRoomLocation(location);
    // Only elements 0 to 2 of the ranges are replaced; the rest keep what was passed in.
    ranges[0] = location[1];
    ranges[1] = location[2];
    ranges[2] = location[2];
    return ranges;
}

void TGuestQuickIn_Form::se_Room1Change() {
    // The first lift range follows room 1.
    if (!liftRanges_) return;
    try {
        liftRanges_ = room1LiftRange(*liftRanges_);
    } catch (const DbError &e) {
        ShowDbError(this, e);
    }
}

void TGuestQuickIn_Form::Lift_BtClick() {
    LiftRanges ranges{};
    try {
        // The first use starts from room 1's range; later uses start from what the dialog last
        // returned.
        ranges = liftRanges_ ? *liftRanges_ : room1LiftRange(ranges);
    } catch (const DbError &e) {
        ShowDbError(this, e);
        // On a database error the dialog is not shown, and the stored ranges stay as they were.
        return;
    }
    // Whatever the button, the card gets the ranges the window showed when it closed.
    ShowLiftWindow(this, ranges);
    // From here on, se_Room1Change keeps the first range following room 1.
    liftRanges_ = ranges;
}

void TGuestQuickIn_Form::Confirm_BtClick() {
    QuickCheckInInput input;
    for (int k = 1; k <= 8; ++k)
        input.rooms[size_t(k - 1)] = roomField(k)->value();
    input.moreRooms = ui->MoreRoom_CB->isChecked();
    input.checkIn = QDateTime(ui->SD_GQI_Dtp->date(), ui->ST_GQI_Dtp->time());
    input.checkOut = QDateTime(ui->ED_GQI_Dtp->date(), ui->ET_GQI_Dtp->time());
    input.guestName = ui->E_H_GQI->text();
    input.guestId = ui->GuestCode_Edit->text();
    input.lossReport = ui->CB_eO_GQI->isChecked();
    // A hidden passage box counts as unticked even if it was ticked.
    input.longOpen = !ui->Passage_CheckBox->isHidden() && ui->Passage_CheckBox->isChecked();
    input.commonDoors = commonDoors_;
    input.liftRanges = liftRanges_;

    BusyCardRunner runner(this);
    // The twelve messages are handed positionally, so their order must match the texts type that
    // QuickCheckIn takes.
    QuickCheckIn checkIn(
        windowPrompt(), runner,
        {message(MsgOccupied), message(MsgCaption), message(MsgSeveralRooms), message(MsgCardNotEmpty),
         message(MsgNotRecorded), message(MsgNotWritable), message(MsgLiftFailed), message(MsgBadValidity),
         message(MsgNoRoom), message(MsgInvalidRoom), message(MsgInfoCaption), message(MsgCardLimit)});
    try {
        checkIn.issue(input);
    } catch (const DbError &e) {
        ShowDbError(this, e);
        // After a database error the focus stays where it was.
        return;
    }
    // When every room field is 0, the focus goes to room 1 so that a room can be typed.
    if (std::all_of(input.rooms.begin(), input.rooms.end(), [](int r) { return r == 0; })) ui->se_Room1->setFocus();
}

}  // namespace pardova
