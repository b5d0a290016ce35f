/*
 * Extends a stay's departure. FindRoomList lists the stays from FindExtendableStays, optionally
 * for one typed room, in a QStandardItemModel whose rows match stays_ in order. Moving the current
 * row shows that stay's room and guest and loads its expected departure into the pickers.
 * BitBtn1Click passes the chosen stay and the new departure to ExtendStay through a busy-indicator
 * card runner. The user is asked before a card of another kind is overwritten, and each outcome
 * that needs it is reported. The list is re-read only when the stay's record may have changed, so
 * after a failed card step the chosen departure stays for another try.
 */
#include "gui/stays/GuestChangeValidDateForm.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <algorithm>

#include "UserPrompt.h"
#include "app/cards/CardReading.h"
#include "app/core/Settings.h"
#include "gui/base/BusyCardRunner.h"
#include "gui/base/ErrorMessage.h"
#include "gui/base/Fields.h"
#include "ui_GuestChangeValidDateForm.h"

namespace pardova {

namespace {
// The list's columns with their built-in titles (the window's messages 6 to 18 in order).
const char *const kColumns[] = {"卡号",     "宾客姓名", "证件号码", "楼号", "楼层",       "房号",    "入住时间",
                                "预离时间", "离去时间", "客房类型", "房价", "操作员姓名", "登记日期"};
}  // namespace

TGuestChangeValidDate_Form::TGuestChangeValidDate_Form(QWidget *parent)
    : BaseDialog(parent), ui(std::make_unique<Ui::TGuestChangeValidDate_Form>()), model_(new QStandardItemModel(this)) {
    ui->setupUi(this);
    // The language is set before the list is built, since FindRoomList reads column titles from
    // the window's messages.
    initLanguage();
    // Digits only, as a room number is typed.
    ui->Room_Edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ui->Room_Edit));
    ShowLongDates(ui->GuestLeaveDate);
    ui->GuestLeaveTime->setDisplayFormat(locale().timeFormat(QLocale::ShortFormat));
    ui->GuestInRecord_DBGrid->setModel(model_);
    ui->GuestInRecord_DBGrid->horizontalHeader()->setStretchLastSection(true);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &TGuestChangeValidDate_Form::FindRoomList);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TGuestChangeValidDate_Form::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TGuestChangeValidDate_Form::close);
    connect(ui->GuestInRecord_DBGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TGuestChangeValidDate_Form::showCurrent);
    // The first search, with an empty room field, lists every extendable stay.
    FindRoomList();
}

TGuestChangeValidDate_Form::~TGuestChangeValidDate_Form() = default;

void TGuestChangeValidDate_Form::FindRoomList() {
    const QString typed = ui->Room_Edit->text().trimmed();
    try {
        // An empty field means no room condition; otherwise the digits are read as the room.
        stays_ = FindExtendableStays(typed.isEmpty() ? std::nullopt : std::optional<int>(typed.toInt()));
    } catch (const DbError &e) {
        // On failure the list is emptied, so the grid and stays_ stay row for row.
        stays_.clear();
        ShowDbError(this, e);
    }
    // clear() also drops the header labels, so they are rebuilt on every search.
    model_->clear();
    QStringList headers;
    for (int c = 0; c < int(std::size(kColumns)); ++c) {
        // Each title is message MsgFirstColumn + c; an empty message falls back to the built-in
        // Chinese title.
        const QString text = message(MsgFirstColumn + c);
        headers << (text.isEmpty() ? QString::fromUtf8(kColumns[c]) : text);
    }
    model_->setHorizontalHeaderLabels(headers);
    const QLocale shown = locale();
    auto when = [&](const QDateTime &t) { return t.isValid() ? shown.toString(t, QLocale::ShortFormat) : QString(); };
    for (const ExtendableStay &s : stays_) {
        // The order must match kColumns: the card number first, the registration time last.
        const QString texts[] = {s.rom,
                                 s.guestName,
                                 s.guestId,
                                 QString::number(s.building),
                                 s.floor.toString(),
                                 QString::number(s.room),
                                 when(s.guestInTime),
                                 when(s.guestLeaveTime),
                                 when(s.leaveTime),
                                 s.roomType,
                                 s.price.isNull() ? QString() : shown.toString(s.price.toDouble(), 'f', 2),
                                 s.inputUser,
                                 when(s.inputTime)};
        QList<QStandardItem *> row;
        for (const QString &text : texts)
            row << new QStandardItem(text);
        model_->appendRow(row);
    }
    ui->GuestInRecord_DBGrid->resizeColumnsToContents();
    // Widening only while visible: before the first show, showEvent does it.
    if (isVisible()) WidenToTheList(this, ui->GuestInRecord_DBGrid);
    if (!stays_.isEmpty()) ui->GuestInRecord_DBGrid->setCurrentIndex(model_->index(0, 0));
    // Called even with no rows, so the room and guest texts are cleared after an empty search.
    showCurrent();
}

void TGuestChangeValidDate_Form::showEvent(QShowEvent *event) {
    BaseDialog::showEvent(event);
    WidenToTheList(this, ui->GuestInRecord_DBGrid);
}

void TGuestChangeValidDate_Form::showCurrent() {
    const int row = ui->GuestInRecord_DBGrid->currentIndex().row();
    // The row is checked against stays_, since the grid's index can be -1.
    const bool valid = row >= 0 && row < stays_.size();
    ui->DBText1->setText(valid ? QString::number(stays_[row].room) : QString());
    ui->DBText2->setText(valid ? stays_[row].guestName : QString());
    // The new departure starts from the stay's expected one.
    if (valid && stays_[row].guestLeaveTime.isValid()) {
        ui->GuestLeaveDate->setDate(stays_[row].guestLeaveTime.date());
        ui->GuestLeaveTime->setTime(stays_[row].guestLeaveTime.time());
    }
}

void TGuestChangeValidDate_Form::BitBtn1Click() {
    const int row = ui->GuestInRecord_DBGrid->currentIndex().row();
    // With no current stay, an error is shown and nothing reaches the encoder.
    if (row < 0 || row >= stays_.size()) {
        windowPrompt().message(message(MsgCaption), message(MsgNoStay), UserPrompt::Icon::Error);
        return;
    }
    StayExtensionInput input;
    input.stay = stays_[row];
    // The new departure combines the date and time pickers; no order check against the current one
    // is made here.
    input.newDeparture = QDateTime(ui->GuestLeaveDate->date(), ui->GuestLeaveTime->time());
    input.tolerance = LockSystemInfo.TimeTolerance;
    input.lossReport = ui->EnOverride_CheckBox->isChecked();
    input.useRoomId = LockSystemInfo.UseRoomID;
    input.user = LockSystemInfo.OperatorID;
    BusyCardRunner runner(this);
    // A card holding a room (room > 0) is named with its type and room; any other card uses the
    // staff-card message. OK allows it to be overwritten.
    auto wipe = [this](int kind, int room) {
        const QString text = room > 0
                                 ? FillMessage(message(MsgOtherCard), {GetCardTypeTitle(kind), QString::number(room)})
                                 : FillMessage(message(MsgStaffCard), {GetCardTypeTitle(kind)});
        return windowPrompt().okCancel(message(MsgCaption), text, UserPrompt::Icon::Question);
    };
    // NoCard is the default, so a DbError thrown before an outcome leaves the list as it is.
    StayExtensionOutcome outcome = StayExtensionOutcome::NoCard;
    try {
        const StayExtensionResult r = ExtendStay(windowPrompt(), runner, input, wipe);
        outcome = r.outcome;
        switch (r.outcome) {
            case StayExtensionOutcome::EncoderFailed:
                windowPrompt().message(message(MsgCaption), message(MsgCardBlank), UserPrompt::Icon::Warning);
                break;
            case StayExtensionOutcome::NotRecorded:
                windowPrompt().message(message(MsgCaption), FillMessage(message(MsgNotRecorded), {r.error}),
                                       UserPrompt::Icon::Warning);
                break;
            case StayExtensionOutcome::StayGone:
                windowPrompt().message(message(MsgCaption), message(MsgStayGone), UserPrompt::Icon::Information);
                break;
            default:
                break;
        }
    } catch (const DbError &e) {
        ShowDbError(this, e);
    }
    // The list shows the moved stay; after a failure the chosen departure stays for another try.
    if (outcome == StayExtensionOutcome::Extended || outcome == StayExtensionOutcome::NotRecorded ||
        outcome == StayExtensionOutcome::StayGone)
        FindRoomList();
}

}  // namespace pardova
