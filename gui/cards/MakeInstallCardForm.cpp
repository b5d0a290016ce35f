/*
 * Builds the setting-card window: a filterable room grid, the period and option controls, and a
 * status bar with a progress bar and a Cancel button. loadRooms refills rows_ from the filter and
 * keeps the grid model in step with it. showCurrent copies the current row into the detail edits.
 * MakeCard issues one card, for the typed common door or else the current room. runTransfer sends
 * hand-held lists on a worker thread while a local event loop keeps the window live. During a
 * transfer, transferRunning_ blocks the other actions, closing and Esc.
 */
#include "gui/cards/MakeInstallCardForm.h"

#include <QBrush>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QEventLoop>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTimeEdit>
#include <algorithm>
#include <exception>
#include <iterator>
#include <thread>
#include <tuple>

#include "UserPrompt.h"
#include "app/cards/CardService.h"
#include "app/cards/SettingCards.h"
#include "app/core/Settings.h"
#include "app/operators/Rights.h"
#include "gui/base/BusyCardRunner.h"
#include "gui/base/ErrorMessage.h"
#include "gui/base/Fields.h"
#include "gui/base/RadioGroup.h"
#include "gui/cards/CheckCardForm.h"
#include "gui/cards/CommonDoorWindows.h"
#include "ui_MakeInstallCardForm.h"

namespace pardova {

namespace {

// The grid's columns.
const GridColumn kColumns[] = {{"Building", "楼号"}, {"Floor", "楼层"}, {"Room", "房号"}, {"RoomType", "客房类型"}};
// There are four columns, and loadRooms fits all but the last to their contents.
constexpr int kColumnCount = int(std::size(kColumns));

// The radio group's items, in the order of RoomOccupancy.
const char *const kOccupancyItems[] = {"所有空房", "所有客房", "已入住客房"};

// A room with an active stay is painted on red, a free one on white; selected rows are navy.
const QColor kOccupied(Qt::red);
const QColor kFree(Qt::white);
const QColor kSelected(0, 0, 128);

// A null value shows as empty text.
QString variantText(const QVariant &v) {
    return v.isNull() ? QString() : v.toString();
}

// QVariant::toInt gives 0 for a null or non-numeric floor or district.
SettingRoom settingRoom(const RoomListRow &r) {
    return {r.room, r.building, r.floor.toInt(), r.district.toInt()};
}

}  // namespace

TMakeInstallCard_Form::TMakeInstallCard_Form(QWidget *parent)
    : BaseDialog(parent), ui(std::make_unique<Ui::TMakeInstallCard_Form>()), model_(new QStandardItemModel(this)) {
    ui->setupUi(this);
    SetUpRoomList(ui->RoomStatus_RadioGroup, kOccupancyItems, model_, kColumns, ui->RoomInfo_DBGrid);

    // The status bar: panel 1 tells how a hand-held transfer goes, with its bar and its Cancel
    // button while it runs.
    progressPanel_ = new QLabel(ui->StatusBar1);
    progressPanel_->setObjectName(QStringLiteral("qt_progress_panel"));
    progressPanel_->setMinimumWidth(150);
    sparePanel_ = new QLabel(ui->StatusBar1);
    sparePanel_->setObjectName(QStringLiteral("qt_spare_panel"));
    sparePanel_->setMinimumWidth(50);
    progressBar_ = new QProgressBar(ui->StatusBar1);
    progressBar_->setObjectName(QStringLiteral("qt_transfer_progress"));
    // "%v / %m" shows the value over the maximum, for example "12 / 40".
    progressBar_->setFormat(QStringLiteral("%v / %m"));
    progressBar_->setMinimumWidth(180);
    cancelButton_ = new QPushButton(QStringLiteral("取消"), ui->StatusBar1);
    cancelButton_->setObjectName(QStringLiteral("CancelTransfer_Bt"));
    // Not auto-default, so it does not become the dialog's default button when it takes focus.
    cancelButton_->setAutoDefault(false);
    ui->StatusBar1->addWidget(progressPanel_);
    ui->StatusBar1->addWidget(sparePanel_);
    ui->StatusBar1->addWidget(progressBar_);
    ui->StatusBar1->addWidget(cancelButton_);
    // Shown only while runTransfer runs.
    progressBar_->hide();
    cancelButton_->hide();
    initLanguage();

    QTableView *grid = ui->RoomInfo_DBGrid;
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setWordWrap(false);
    QPalette palette = grid->palette();
    // Both colour groups get the same navy highlight, so the selection looks the same when the
    // grid loses focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, kSelected);
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    grid->setPalette(palette);

    ShowLongDates(ui->StartDate_Dtp);
    ShowLongDates(ui->EndDate_Dtp);
    ui->StartTime_Dtp->setDisplayFormat(locale().timeFormat(QLocale::ShortFormat));
    ui->EndTime_Dtp->setDisplayFormat(locale().timeFormat(QLocale::ShortFormat));
    const QDateTime now = QDateTime::currentDateTime();
    ui->StartDate_Dtp->setDate(now.date());
    ui->StartTime_Dtp->setTime(now.time());
    // The end starts one day after the start, at the same time.
    ui->EndDate_Dtp->setDate(now.date().addDays(1));
    ui->EndTime_Dtp->setTime(now.time());
    ui->CommonDoor_Bt->setVisible(isOn(LockSystemInfo.DataExtension));

    connect(ui->Query_Bt, &QPushButton::clicked, this, &TMakeInstallCard_Form::Query_BtClick);
    connect(ui->MakeCard_Bt, &QPushButton::clicked, this, &TMakeInstallCard_Form::MakeCard_BtClick);
    connect(ui->CommonDoor_Bt, &QPushButton::clicked, this, &TMakeInstallCard_Form::CommonDoor_BtClick);
    connect(ui->VerifyCard_Bt, &QPushButton::clicked, this, &TMakeInstallCard_Form::VerifyCard_BtClick);
    connect(ui->PDA_SetTime_Bt, &QPushButton::clicked, this, &TMakeInstallCard_Form::PDA_SetTime_BtClick);
    connect(ui->PDA_SetRm_Bt, &QPushButton::clicked, this, &TMakeInstallCard_Form::PDA_SetRm_BtClick);
    connect(ui->Close_Bt, &QPushButton::clicked, this, &TMakeInstallCard_Form::close);
    connect(cancelButton_, &QPushButton::clicked, this, &TMakeInstallCard_Form::cancelTransfer);
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TMakeInstallCard_Form::showCurrent);

    // On a filter error, the boxes get no choices and the room list is not loaded.
    try {
        fillFilters(RoomListFilterChoices());
    } catch (const DbError &e) {
        fillFilters({});
        ShowDbError(this, e);
        return;
    }
    loadRooms();
}

TMakeInstallCard_Form::~TMakeInstallCard_Form() = default;

void TMakeInstallCard_Form::fillFilters(const RoomListChoices &choices) {
    // Kept because filter() turns the boxes' indexes back into values through it.
    choices_ = choices;
    FillRoomListFilters(choices, ui->RoomType_CB, ui->Buiding_CB, ui->Floor_CB,
                        {dialogTitle(TitleAllRoomTypes), dialogTitle(TitleAllBuildings), dialogTitle(TitleAllFloors)});
}

RoomListFilter TMakeInstallCard_Form::filter() const {
    return ChosenRoomListFilter(choices_, ui->RoomType_CB->currentIndex(), ui->Buiding_CB->currentIndex(),
                                ui->Floor_CB->currentIndex(), ui->RoomStatus_RadioGroup->itemIndex());
}

void TMakeInstallCard_Form::loadRooms(int keep) {
    QList<RoomListRow> rows;
    try {
        // On an error, rows_ and the grid keep their previous contents.
        rows = FindRoomList(filter());
    } catch (const DbError &e) {
        ShowDbError(this, e);
        return;
    }
    rows_ = rows;
    QTableView *grid = ui->RoomInfo_DBGrid;
    int current = rows_.isEmpty() ? -1 : 0;
    {
        // Filling the list moves its current row with every row: the details follow once, below.
        const QSignalBlocker quiet(grid->selectionModel());
        model_->setRowCount(0);
        for (int i = 0; i < rows_.size(); ++i) {
            const RoomListRow &r = rows_[i];
            // keep is a room number, with 0 meaning none. For example, keep 305 found at row 7
            // makes row 7 current; a room no longer listed leaves the first row current.
            if (keep && r.room == keep && current == 0) current = i;
            const QBrush background(r.occupied ? kOccupied : kFree);
            QList<QStandardItem *> items;
            for (const QString &text :
                 {QString::number(r.building), variantText(r.floor), QString::number(r.room), r.roomType}) {
                auto *item = new QStandardItem(text);
                item->setBackground(background);
                item->setForeground(QBrush(Qt::black));
                items << item;
            }
            model_->appendRow(items);
        }
        for (int c = 0; c + 1 < kColumnCount; ++c)
            grid->resizeColumnToContents(c);
        if (current >= 0)
            grid->selectionModel()->setCurrentIndex(model_->index(current, 0), QItemSelectionModel::NoUpdate);
    }
    // Called once here because the blocker swallowed currentRowChanged.
    showCurrent();
}

int TMakeInstallCard_Form::currentRow() const {
    const int row = ui->RoomInfo_DBGrid->currentIndex().row();
    // Gives -1 when there is no current index or when it lies beyond rows_.
    return row >= 0 && row < rows_.size() ? row : -1;
}

void TMakeInstallCard_Form::showCurrent() {
    const int row = currentRow();
    // With no current row, an empty RoomListRow blanks every edit.
    const RoomListRow r = row >= 0 ? rows_[row] : RoomListRow{};
    const bool valid = row >= 0;
    const QLocale shown = locale();
    ui->Buiding_DBEdit->setText(valid ? QString::number(r.building) : QString());
    ui->Floor_DBEdit->setText(variantText(r.floor));
    ui->Room_DBEdit->setText(valid ? QString::number(r.room) : QString());
    ui->DBEdit1->setText(r.roomType);
    // Two decimals in the window's locale: 158.5 shows as 158.50, or 158,50 where the comma is the
    // decimal sign.
    ui->Price_DBEdit->setText(r.price.isNull() ? QString() : shown.toString(r.price.toDouble(), 'f', 2));
    ui->CleanDistrict_DBEdit->setText(variantText(r.district));
}

void TMakeInstallCard_Form::Query_BtClick() {
    const int row = currentRow();
    // Reloads with the current filter and keeps the current room if it is still listed.
    loadRooms(row >= 0 ? rows_[row].room : 0);
}

bool TMakeInstallCard_Form::mayProgram() {
    // The operator's group may have lost the right since the window opened.
    if (CurrentRights().settingcard) return true;
    windowPrompt().message(message(MsgCaption), message(MsgNoRight), UserPrompt::Icon::Error);
    return false;
}

void TMakeInstallCard_Form::MakeCard_BtClick() {
    // Refused while a transfer runs or when the operator lacks the right.
    if (transferRunning_ || !mayProgram()) return;
    SettingCardInput input;
    const QString doorId = ui->CommonDoorID_Edit->text().trimmed();
    // A typed common-door ID takes precedence over the room list.
    if (!doorId.isEmpty()) {
        bool number = false;
        const int id = doorId.toInt(&number);
        // Text that is not a whole number is refused before any database call.
        if (!number) {
            windowPrompt().message(message(MsgCaption), FillMessage(message(MsgNotANumber), {doorId}),
                                   UserPrompt::Icon::Error);
            return;
        }
        try {
            input.commonDoor = CommonDoorNumberOf(id);
        } catch (const DbError &e) {
            ShowDbError(this, e);
            return;
        }
        // No door has that number, so nothing is issued.
        if (!input.commonDoor) {
            windowPrompt().message(message(MsgCaption), FillMessage(message(MsgNoSuchDoor), {doorId}),
                                   UserPrompt::Icon::Error);
            return;
        }
    } else {
        // An empty list makes no card.
        const int row = currentRow();
        if (row < 0) return;
        input.room = settingRoom(rows_[row]);
    }
    // The period is built from the four pickers and the system's time tolerance.
    input.period =
        SettingCardPeriod(QDateTime(ui->StartDate_Dtp->date(), ui->StartTime_Dtp->time()),
                          QDateTime(ui->EndDate_Dtp->date(), ui->EndTime_Dtp->time()), LockSystemInfo.TimeTolerance);
    input.lossReport = ui->EnOverride_CheckBox->isChecked();
    input.options = ReadLockOptions(ui->EnK_OpenAlarm_CheckBox->isChecked());
    input.holder = ui->CardHolderName_Edit->text();
    input.user = LockSystemInfo.OperatorID;
    input.useRoomId = LockSystemInfo.UseRoomID;
    input.lift = isOn(LockSystemInfo.Lift);
    input.encodeDirectly = isOn(LockSystemInfo.EncodeDirectly);

    SettingCardResult result;
    try {
        BusyCardRunner runner(this);
        result = IssueSettingCard(windowPrompt(), runner, input);
    } catch (const DbError &e) {
        ShowDbError(this, e);
        return;
    }
    switch (result.outcome) {
        // The room has left the list. Its number is reported, and the list is reloaded without
        // keeping a row.
        case SettingCardOutcome::RoomGone:
            windowPrompt().message(message(MsgCaption),
                                   FillMessage(message(MsgRoomGone), {QString::number(input.room->room)}),
                                   UserPrompt::Icon::Warning);
            loadRooms();
            return;
        case SettingCardOutcome::NotRecorded:
            windowPrompt().message(message(MsgCaption), FillMessage(message(MsgNotRecorded), {result.error}),
                                   UserPrompt::Icon::Warning);
            break;
        default:
            break;
    }
    // A common door's card was written: the door is done with.
    const bool written =
        result.outcome == SettingCardOutcome::Issued || result.outcome == SettingCardOutcome::NotRecorded;
    if (written && input.commonDoor) {
        ui->CommonDoorID_Edit->clear();
        ui->CommonDoorName_Edit->clear();
    }
}

void TMakeInstallCard_Form::CommonDoor_BtClick() {
    QString id, title;
    try {
        // Cleared so the view starts with no flags left from an earlier visit.
        commonDoorWords_.clear();
        ShowCommonDoorWindow(this, CommonDoorViewMode, commonDoorWords_, &id, &title);
    } catch (const DbError &e) {
        ShowDbError(this, e);
    }
    // Cancel leaves id and title empty, which empties both edits.
    ui->CommonDoorID_Edit->setText(id);
    ui->CommonDoorName_Edit->setText(title);
}

void TMakeInstallCard_Form::VerifyCard_BtClick() {
    ShowCardWindow(this);
}

void TMakeInstallCard_Form::PDA_SetTime_BtClick() {
    if (transferRunning_ || !mayProgram()) return;
    int16_t code = 0;
    {
        // The runner's scope ends before the result is shown.
        BusyCardRunner runner(this, message(MsgSendingTime));
        code = SendHandHeldTime(runner, QDateTime::currentDateTime());
    }
    ShowEncodeResult(windowPrompt(), code);
}

void TMakeInstallCard_Form::PDA_SetRm_BtClick() {
    if (transferRunning_ || !mayProgram()) return;
    // A typed door ID sends the common doors instead of rooms.
    const bool doors = !ui->CommonDoorID_Edit->text().trimmed().isEmpty();
    const LockOptions options = ReadLockOptions(ui->EnK_OpenAlarm_CheckBox->isChecked());
    HandHeldTransfer transfer;
    if (doors) {
        transfer = HandHeldTransfer::ofCommonDoors(options);
    } else {
        // The list from the current row on: a list longer than the hand-held holds is sent in
        // parts, the next part from its first room.
        QList<SettingRoom> rooms;
        // Runs from the current row, or row 0 when none is current, to the end. With 50 rows and
        // row 10 current, rows 10 to 49 (40 entries) are sent.
        for (int row = std::max(currentRow(), 0); row < rows_.size(); ++row)
            rooms << settingRoom(rows_[row]);
        transfer = HandHeldTransfer::ofRooms(rooms, options);
    }
    // Cleared so an earlier message does not stay up during the transfer.
    progressPanel_->clear();
    const HandHeldResult result = runTransfer(transfer, doors);
    const QString sent = QString::number(result.entriesSent), total = QString::number(transfer.entries());
    // The panel keeps the count sent after the bar is hidden.
    progressPanel_->setText(FillMessage(message(MsgSent), {sent}));
    switch (result.outcome) {
        case HandHeldOutcome::Sent:
            ShowEncodeResult(windowPrompt(), result.code);
            if (doors) {
                ui->CommonDoorID_Edit->clear();
                ui->CommonDoorName_Edit->clear();
            } else if (transfer.notSent > 0) {
                windowPrompt().message(message(MsgCaption),
                                       FillMessage(message(MsgNotSent), {QString::number(transfer.notSent),
                                                                         QString::number(transfer.firstNotSent)}),
                                       UserPrompt::Icon::Warning);
            }
            break;
        // Failed and Cancelled both report how many of the total entries were sent.
        case HandHeldOutcome::Failed:
            ShowEncodeResult(windowPrompt(), result.code);
            windowPrompt().message(message(MsgCaption), FillMessage(message(MsgStopped), {sent, total}),
                                   UserPrompt::Icon::Warning);
            break;
        case HandHeldOutcome::Cancelled:
            windowPrompt().message(message(MsgCaption), FillMessage(message(MsgCancelled), {sent, total}),
                                   UserPrompt::Icon::Information);
            break;
    }
}

void TMakeInstallCard_Form::setButtonsEnabled(bool on) {
    // The Cancel button is left out because it must stay usable while the others are off.
    for (QPushButton *b : {ui->Query_Bt, ui->MakeCard_Bt, ui->CommonDoor_Bt, ui->VerifyCard_Bt, ui->PDA_SetTime_Bt,
                           ui->PDA_SetRm_Bt, ui->Close_Bt})
        b->setEnabled(on);
}

void TMakeInstallCard_Form::showProgress(int sent, int total, int room, bool doors) {
    // A room of 0 leaves the panel's text as it was.
    if (room != 0)
        progressPanel_->setText(FillMessage(message(doors ? MsgSendingDoor : MsgSending), {QString::number(room)}));
    // A maximum of at least 1 keeps an empty transfer from giving a 0-to-0 range, which
    // QProgressBar shows as a busy indicator.
    progressBar_->setMaximum(std::max(total, 1));
    progressBar_->setValue(sent);
}

HandHeldResult TMakeInstallCard_Form::runTransfer(const HandHeldTransfer &transfer, bool doors) {
    // One transfer at a time: the buttons stay off, the window does not close, Esc cancels.
    transferRunning_ = true;
    // Reset so that a Cancel from an earlier transfer does not stop this one.
    cancel_ = false;
    setButtonsEnabled(false);
    progressBar_->show();
    progressBar_->setRange(0, std::max(transfer.entries(), 1));
    progressBar_->setValue(0);
    cancelButton_->setEnabled(true);
    cancelButton_->show();
    cancelButton_->setFocus();

    // The local loop keeps the window painting and Cancel clickable while the worker sends. The
    // worker ends the loop.
    QEventLoop loop;
    HandHeldResult result;
    std::exception_ptr failure;
    // The worker writes result and failure by reference. join() below makes both visible before
    // they are read.
    std::thread worker([&] {
        try {
            DirectCardRunner direct;
            const HandHeldSender send = [&direct](const std::array<int16_t, 10> &record) {
                // Each 10-value record goes to the hand-held through CallPdaSetRoomNumber.
                return CallPdaSetRoomNumber(direct, record.data());
            };
            // Each step waits until the window shows it: what the bar says is what was sent, and a
            // Cancel clicked on it holds from the next record on.
            const HandHeldProgress progress = [this, doors](int sent, int total, int room) {
                // BlockingQueuedConnection runs showProgress on the window's thread and holds the
                // worker until that call has finished.
                QMetaObject::invokeMethod(
                    this, [this, sent, total, room, doors] { showProgress(sent, total, room, doors); },
                    Qt::BlockingQueuedConnection);
            };
            // SendHandHeldTransfer reads cancel_, which the window's thread sets from
            // cancelTransfer().
            result = SendHandHeldTransfer(transfer, send, cancel_, progress);
        } catch (...) {
            // Any exception is kept here and rethrown on the window's thread once the window is
            // restored.
            failure = std::current_exception();
        }
        // Every progress was shown before this: the loop ends after the last one.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Returns when the queued quit arrives, which is after every blocking progress call.
    loop.exec();
    worker.join();

    progressBar_->hide();
    cancelButton_->hide();
    setButtonsEnabled(true);
    transferRunning_ = false;
    // Rethrown only after the buttons and the flag are reset, so the window is usable again.
    if (failure) std::rethrow_exception(failure);
    return result;
}

void TMakeInstallCard_Form::cancelTransfer() {
    if (!transferRunning_) return;
    // Only sets the flag. The button is disabled so the request is not repeated.
    cancel_ = true;
    cancelButton_->setEnabled(false);
}

void TMakeInstallCard_Form::reject() {
    // Esc stops a running transfer instead of closing the window under it.
    if (transferRunning_) {
        cancelTransfer();
        return;
    }
    BaseDialog::reject();
}

void TMakeInstallCard_Form::closeEvent(QCloseEvent *event) {
    // Closing during a transfer cancels it and keeps the window open, because the worker still
    // calls into the window.
    if (transferRunning_) {
        cancelTransfer();
        event->ignore();
        return;
    }
    BaseDialog::closeEvent(event);
}

void ShowSettingCardWindow(QWidget *parent) {
    // Opens modally; the constructor has already loaded the rooms.
    auto *window = new TMakeInstallCard_Form(parent);
    window->exec();
}

}  // namespace pardova
