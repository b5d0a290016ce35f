/*
 * Lists the card issues still pending and acts on the chosen one. refresh reads the issues into
 * issues_, rebuilds the model row by row in the same order, and enables the three action buttons
 * only when there is at least one issue. currentIssue maps the grid's current row back to an issue
 * ID, 0 when there is none, and every action checks that first. Recording and clearing both go
 * through withCardOnEncoder, which runs the card call under a busy indicator, reports the outcome
 * and refreshes; ending an issue asks first and needs no card.
 */
#include "gui/cards/PendingCardsForm.h"

#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QStandardItemModel>

#include "UserPrompt.h"
#include "app/cards/CardReading.h"
#include "gui/base/BusyCardRunner.h"
#include "gui/base/ErrorMessage.h"
#include "ui_PendingCardsForm.h"

namespace pardova {

namespace {

// Built-in column titles, for a language without the window's texts.
const char *const kColumns[] = {"开始时间", "操作员", "卡类型", "房号", "宾客", "有效期至"};
// Index of the start-up notice in the window's texts; its %s is replaced by the number of pending
// cards.
constexpr int MsgStartupNotice = 11;  // %s: how many cards

}  // namespace

TPendingCards_Form::TPendingCards_Form(QWidget *parent)
    : BaseDialog(parent), ui(std::make_unique<Ui::TPendingCards_Form>()), model_(new QStandardItemModel(this)) {
    ui->setupUi(this);
    ui->Pending_Grid->setModel(model_);
    ui->Pending_Grid->verticalHeader()->hide();
    ui->Pending_Grid->horizontalHeader()->setStretchLastSection(true);
    initLanguage();
    connect(ui->Record_Bt, &QPushButton::clicked, this, &TPendingCards_Form::Record_BtClick);
    connect(ui->ClearCard_Bt, &QPushButton::clicked, this, &TPendingCards_Form::ClearCard_BtClick);
    connect(ui->End_Bt, &QPushButton::clicked, this, &TPendingCards_Form::End_BtClick);
    connect(ui->Close_Bt, &QPushButton::clicked, this, &TPendingCards_Form::close);
    refresh();
}

TPendingCards_Form::~TPendingCards_Form() = default;

void TPendingCards_Form::refresh() {
    try {
        // On a database error issues_ is emptied, so the grid and the buttons match an empty list.
        issues_ = PendingCardIssues();
    } catch (const DbError &e) {
        issues_.clear();
        ShowDbError(this, e);
    }
    model_->clear();
    QStringList headers;
    // Column c takes message MsgBegun + c (0 to 5); when that message is empty, the built-in title
    // is used instead.
    for (int c = 0; c < int(std::size(kColumns)); ++c) {
        const QString text = message(MsgBegun + c);
        headers << (text.isEmpty() ? QString::fromUtf8(kColumns[c]) : text);
    }
    model_->setHorizontalHeaderLabels(headers);
    const QLocale shown = locale();
    for (const PendingIssue &p : issues_) {
        QStringList rooms;
        for (int room : p.rooms)
            rooms << QString::number(room);
        QString type;
        try {
            // A failed title lookup is ignored: an empty title shows the type's number instead, so
            // type 3 with no title shows "3".
            type = GetCardTypeTitle(p.cardType);
        } catch (const DbError &) {
        }
        // Rooms are joined with commas, such as "101,102", and an invalid end date shows as an
        // empty cell.
        const QString texts[] = {shown.toString(p.inputTime, QLocale::ShortFormat),
                                 p.makeUser,
                                 type.isEmpty() ? QString::number(p.cardType) : type,
                                 rooms.join(u','),
                                 p.holder,
                                 p.end.isValid() ? shown.toString(p.end, QLocale::ShortFormat) : QString()};
        QList<QStandardItem *> row;
        for (const QString &text : texts)
            row << new QStandardItem(text);
        model_->appendRow(row);
    }
    ui->Pending_Grid->resizeColumnsToContents();
    // The first row is made current so the buttons have an issue to act on.
    if (!issues_.isEmpty()) ui->Pending_Grid->setCurrentIndex(model_->index(0, 0));
    for (QPushButton *b : {ui->Record_Bt, ui->ClearCard_Bt, ui->End_Bt})
        b->setEnabled(!issues_.isEmpty());
}

int TPendingCards_Form::currentIssue() const {
    const int row = ui->Pending_Grid->currentIndex().row();
    // With no current row the row is -1, which fails the range check and gives 0.
    return row >= 0 && row < issues_.size() ? issues_[row].id : 0;
}

void TPendingCards_Form::showOutcome(PendingCardOutcome outcome) {
    switch (outcome) {
        case PendingCardOutcome::Recorded:
            windowPrompt().message(windowTitle(), message(MsgRecorded), UserPrompt::Icon::Information);
            break;
        case PendingCardOutcome::Cleared:
            windowPrompt().message(windowTitle(), message(MsgCleared), UserPrompt::Icon::Information);
            break;
        case PendingCardOutcome::NotThisCard:
            windowPrompt().message(windowTitle(), message(MsgNotThisCard), UserPrompt::Icon::Warning);
            break;
        case PendingCardOutcome::ReadFailed:
            break;  // the encoder's answer has been shown
    }
}

// act receives the prompt, the runner and the issue ID. A DbError from it is shown, and refresh
// runs in either case, so the list reflects any record made or cleared.
void TPendingCards_Form::withCardOnEncoder(PendingCardOutcome (*act)(UserPrompt &, CardRunner &, int)) {
    const int id = currentIssue();
    if (id == 0) return;
    BusyCardRunner runner(this);
    try {
        showOutcome(act(windowPrompt(), runner, id));
    } catch (const DbError &e) {
        ShowDbError(this, e);
    }
    refresh();
}

void TPendingCards_Form::Record_BtClick() {
    withCardOnEncoder(&RecordPendingCard);
}

void TPendingCards_Form::ClearCard_BtClick() {
    withCardOnEncoder(&ClearPendingCard);
}

void TPendingCards_Form::End_BtClick() {
    const int id = currentIssue();
    if (id == 0) return;
    // The operator must confirm first; the MsgEndReason text is passed along with the ID to
    // AbandonPendingIssue.
    if (!windowPrompt().okCancel(windowTitle(), message(MsgEndQuestion), UserPrompt::Icon::Warning)) return;
    try {
        AbandonPendingIssue(id, message(MsgEndReason));
    } catch (const DbError &e) {
        ShowDbError(this, e);
    }
    refresh();
}

void ShowPendingCardsWindow(QWidget *parent) {
    auto *window = new TPendingCards_Form(parent);
    window->exec();
}

void OfferPendingCards(QWidget *parent) {
    auto *window = new TPendingCards_Form(parent);
    // The constructor has already run refresh, so issues() is filled; when nothing is pending, or
    // the query failed, the window is deleted without being shown.
    if (window->issues().isEmpty()) {
        delete window;
        return;
    }
    // Every %s is replaced by the count, so three pending issues put "3" into the notice.
    QString notice = window->Language1->GetMessageLine(MsgStartupNotice);
    notice.replace(QStringLiteral("%s"), QString::number(window->issues().size()));
    windowPrompt().message(window->windowTitle(), notice, UserPrompt::Icon::Warning);
    window->exec();
}

}  // namespace pardova
