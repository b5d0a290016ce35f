/*
 * Runs the check-out window. FindGuestInData reads the active stays into stays_ and rebuilds the
 * read-only list from them; the navigator, the list's current row and the two labels all index
 * into stays_ by row. Both confirm buttons build a CheckOut from the window's prompt, a busy
 * runner and the window's texts, let it close stays with or without the card, and show any
 * database error. Either way they then reload the list, so the list reflects the database after
 * each attempt, whether it succeeded or not.
 */
#include "gui/stays/GuestLeaveForm.h"

#include <QTableView>
#include <algorithm>
#include "gui/base/ErrorMessage.h"
#include "gui/base/Fields.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QToolButton>
#include <algorithm>
#include <stdexcept>

#include "UserPrompt.h"
#include "gui/base/BusyCardRunner.h"
#include "ui_GuestLeaveForm.h"

namespace pardova {

namespace {
// The list's columns: the window's message naming each, and the caption built in for when
// the window has no messages. Messages 4 to 6 named the first three columns the list had
// (card number, guest, room); the others follow from 7 on.
struct StayColumn {
    // The window's message number for the column; when that message is empty, caption is used
    // instead.
    int message;
    const char *caption;
};
// Listed in display order, which must match the texts built per stay in FindGuestInData. The
// message numbers are not in that order: the id column takes message 7 and the room column message
// 6.
const StayColumn kColumns[] = {{4, "卡号"},     {5, "宾客姓名"},  {7, "证件号码"}, {6, "房号"},     {8, "入住时间"},
                               {9, "预离时间"}, {10, "离去时间"}, {11, "操作员"},  {12, "登记时间"}};
// The navigator's jumps to the first and to the last row.
constexpr int MoveFirst = -1000000;
// Both lie far beyond any row count. moveCurrent tests for them by value before anything else, and
// std::clamp keeps every other step inside the list.
constexpr int MoveLast = 1000000;
}  // namespace

TGuestLeave_Form::TGuestLeave_Form(QWidget *parent)
    : BaseDialog(parent), ui(std::make_unique<Ui::TGuestLeave_Form>()), model_(new QStandardItemModel(this)) {
    ui->setupUi(this);
    initLanguage();
    // Only digits are accepted, so the room filter is either blank, meaning no room filter, or a
    // number.
    ui->Room_Edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ui->Room_Edit));
    ui->GuestInRecord_DBGrid->setModel(model_);
    ui->GuestInRecord_DBGrid->horizontalHeader()->setStretchLastSection(true);
    // The navigator moves the current row; the list is read-only, so it has no editing buttons.
    const std::pair<QToolButton *, int> moves[] = {
        {ui->First_NavBt, MoveFirst}, {ui->Prior_NavBt, -1}, {ui->Next_NavBt, 1}, {ui->Last_NavBt, MoveLast}};
    for (const auto &[button, step] : moves)
        connect(button, &QToolButton::clicked, this, [this, step = step] { moveCurrent(step); });
    connect(ui->Refresh_NavBt, &QToolButton::clicked, this, &TGuestLeave_Form::FindGuestInData);
    connect(ui->Query_Bt, &QPushButton::clicked, this, &TGuestLeave_Form::FindGuestInData);
    connect(ui->CardConfirm_Bt, &QPushButton::clicked, this, &TGuestLeave_Form::CardConfirm_BtClick);
    connect(ui->NoCardConfirm_Bt, &QPushButton::clicked, this, &TGuestLeave_Form::NoCardConfirm_BtClick);
    connect(ui->Close_Bt, &QPushButton::clicked, this, &TGuestLeave_Form::close);
    // Connected after setModel, because setting a model gives the view a new selection model. The
    // labels then follow every change of the current row.
    connect(ui->GuestInRecord_DBGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TGuestLeave_Form::showCurrent);
    // Fills the list at construction. The window is not yet visible, so widening waits for
    // showEvent.
    FindGuestInData();
}

TGuestLeave_Form::~TGuestLeave_Form() = default;

CheckOutTexts TGuestLeave_Form::texts() const {
    // Handed positionally to CheckOutTexts, so the order of these six must match that type's
    // members.
    return {message(MsgNotGuestCard),    message(MsgDoneWithCard),          dialogTitle(TitleDoneWithCard),
            message(MsgDoneWithoutCard), dialogTitle(TitleDoneWithoutCard), message(MsgAlreadyClosed)};
}

void TGuestLeave_Form::FindGuestInData() {
    try {
        // A blank room field is passed as an empty string after trimming.
        stays_ = CheckOut::activeStays(ui->Room_Edit->text().trimmed());
    } catch (const DbError &e) {
        // On a database error the list is shown empty rather than stale, and the error is
        // reported.
        stays_.clear();
        ShowDbError(this, e);
    }
    // clear() also drops the header labels, which is why they are rebuilt on every load.
    model_->clear();
    QStringList headers;
    for (const StayColumn &c : kColumns) {
        const QString text = message(c.message);
        headers << (text.isEmpty() ? QString::fromUtf8(c.caption) : text);
    }
    model_->setHorizontalHeaderLabels(headers);
    // Date-times in the operator's language.
    const QLocale shown = locale();
    // Date-times without a value show as blank cells.
    auto when = [&](const QDateTime &t) { return t.isValid() ? shown.toString(t, QLocale::ShortFormat) : QString(); };
    for (const ActiveStay &s : stays_) {
        const QString texts[] = {s.rom,
                                 s.guestName,
                                 s.guestId,
                                 QString::number(s.room),
                                 when(s.guestInTime),
                                 when(s.guestLeaveTime),
                                 when(s.leaveTime),
                                 s.inputUser,
                                 when(s.inputTime)};
        QList<QStandardItem *> row;
        for (const QString &text : texts)
            row << new QStandardItem(text);
        model_->appendRow(row);
    }
    ui->GuestInRecord_DBGrid->resizeColumnsToContents();
    // Before the first show the window's size is not final; showEvent does the widening then.
    if (isVisible()) WidenToTheList(this, ui->GuestInRecord_DBGrid);
    // The first stay becomes current after every reload. With no stays there is no current index,
    // and showCurrent blanks the labels.
    if (!stays_.isEmpty()) ui->GuestInRecord_DBGrid->setCurrentIndex(model_->index(0, 0));
    showCurrent();
}

void TGuestLeave_Form::moveCurrent(int step) {
    if (stays_.isEmpty()) return;
    const int row = ui->GuestInRecord_DBGrid->currentIndex().row();
    // Example with 5 stays: from row 3, Next gives 4, and Next again clamps 5 to 4. Last gives 4
    // and First gives 0. With no current row (-1), Next gives 0 and Prior clamps -2 to 0.
    const int target = std::clamp(step == MoveFirst  ? 0
                                  : step == MoveLast ? int(stays_.size()) - 1
                                                     : row + step,
                                  0, int(stays_.size()) - 1);
    ui->GuestInRecord_DBGrid->setCurrentIndex(model_->index(target, 0));
}

void TGuestLeave_Form::showCurrent() {
    const int row = ui->GuestInRecord_DBGrid->currentIndex().row();
    // The row is checked against stays_, since an invalid current index gives -1.
    const bool valid = row >= 0 && row < stays_.size();
    ui->DBText1->setText(valid ? QString::number(stays_[row].room) : QString());
    ui->DBText2->setText(valid ? stays_[row].guestName : QString());
}

void TGuestLeave_Form::CardConfirm_BtClick() {
    BusyCardRunner runner(this);
    CheckOut checkOut(windowPrompt(), runner, texts());
    try {
        // The card path needs no chosen row: CheckOut works from the card on the encoder.
        checkOut.withCard();
    } catch (const DbError &e) {
        ShowDbError(this, e);
    }
    // Reloaded even after an error, so the list matches the database again.
    FindGuestInData();
}

void TGuestLeave_Form::NoCardConfirm_BtClick() {
    // With an empty list nothing can be chosen, so no CheckOut is built.
    if (stays_.isEmpty()) return;
    // The chosen rows in the order they were chosen.
    QList<int> ids;
    for (const QModelIndex &i : ui->GuestInRecord_DBGrid->selectionModel()->selection().indexes()) {
        // A selected row yields one index per selected column. Only column 0 counts, so each row
        // is taken once, and rows past stays_ are ignored.
        if (i.column() != 0 || i.row() >= stays_.size()) continue;
        const int id = stays_[i.row()].id;
        if (!ids.contains(id)) ids << id;
    }
    // With no chosen stay there is no busy indicator, no CheckOut and no reload.
    if (ids.isEmpty()) return;
    BusyCardRunner runner(this);
    CheckOut checkOut(windowPrompt(), runner, texts());
    try {
        checkOut.withoutCard(ids);
    } catch (const DbError &e) {
        ShowDbError(this, e);
    }
    FindGuestInData();
}

void TGuestLeave_Form::showEvent(QShowEvent *event) {
    BaseDialog::showEvent(event);
    // Runs on every show, after the base class, and uses the column widths from the last load.
    WidenToTheList(this, ui->GuestInRecord_DBGrid);
}

}  // namespace pardova
