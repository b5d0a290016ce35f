/*
 * Shows what the card on the encoder carries and lets the operator cancel it. Reading goes through
 * ReadCardForView. When it returns a card, showCard fills the boxes and keeps the card's door
 * words in commonDoors_; the common-door button shows them, and they are cleared on creation and
 * on close. Cancelling goes through CancelCard and, when that goes ahead, reads the card again. A
 * database error in either path is shown and ends the action.
 */
#include "gui/cards/CheckCardForm.h"
#include "gui/base/ErrorMessage.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <stdexcept>

#include "UserPrompt.h"
#include "app/cards/CardReading.h"
#include "app/cards/CardService.h"
#include "app/core/Settings.h"
#include "gui/base/BusyCardRunner.h"
#include "gui/base/RadioGroup.h"
#include "gui/cards/CommonDoorWindows.h"
#include "gui/cards/PendingCardsForm.h"
#include "ui_CheckCardForm.h"

namespace pardova {

namespace {
// The window's messages: the cancel question and its caption, then the two captions of the
// building label (a card's buildings, a district card's groups).
constexpr int MsgCancelQuestion = 0;
constexpr int MsgCancelCaption = 1;
constexpr int MsgBuildingLabel = 2;
constexpr int MsgGroupLabel = 3;

// A card time as the operator reads it; a time card's start keeps its seconds.
QString timeText(const QLocale &locale, const QDateTime &t, bool seconds) {
    // An invalid time, meaning the card has no such time, gives an empty box.
    if (!t.isValid()) return {};
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // Example: the format "HH:mm" with seconds asked for becomes "HH:mm:ss". A format that already
    // contains "ss" is left as it is.
    if (seconds && !timeFormat.contains(QStringLiteral("ss")))
        timeFormat.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    // The date uses the locale's short date format and is joined to the time by one space.
    return locale.toString(t.date(), QLocale::ShortFormat) + u' ' + locale.toString(t.time(), timeFormat);
}

QString joinedRooms(const QList<int> &rooms) {
    QString text;
    // Each room is followed by " ,", and chop(1) removes only the last character. So {101, 102}
    // gives "101 ,102 ", and an empty list gives an empty text.
    for (int r : rooms)
        text += QString::number(r) + QStringLiteral(" ,");
    text.chop(1);
    return text;
}
}  // namespace

TCheckCardForm::TCheckCardForm(QWidget *parent) : BaseDialog(parent), ui(std::make_unique<Ui::TCheckCardForm>()) {
    ui->setupUi(this);
    ui->Override_RG->setColumns(2);
    // The order matters: showCard selects an item using the card's override value as the index,
    // and -1 clears the choice.
    ui->Override_RG->setItems({QStringLiteral("是"), QStringLiteral("否")});
    initLanguage();
    commonDoors_.clear();
    // The common-door button shows only when the data extension is on in the lock settings.
    ui->CommonDoor_Bt->setVisible(isOn(LockSystemInfo.DataExtension));

    connect(ui->ReadCard_Bt, &QPushButton::clicked, this, &TCheckCardForm::ReadCard_BtClick);
    connect(ui->Register_Bt, &QPushButton::clicked, this, &TCheckCardForm::Register_BtClick);
    connect(ui->CommonDoor_Bt, &QPushButton::clicked, this, &TCheckCardForm::CommonDoor_BtClick);
    connect(ui->Close_Bt, &QPushButton::clicked, this, &TCheckCardForm::close);
    connect(ui->Pending_Bt, &QPushButton::clicked, this, [this] { ShowPendingCardsWindow(this); });
    // Register follows whether the type box has text, and showCard sets that text from the card
    // read.
    connect(ui->CardType_Edit, &QLineEdit::textChanged, this, &TCheckCardForm::CardType_EditChange);
}

TCheckCardForm::~TCheckCardForm() = default;

void TCheckCardForm::closeEvent(QCloseEvent *event) {
    // Cleared so that commonDoors() reads zero once the window has closed.
    commonDoors_.clear();
    BaseDialog::closeEvent(event);
}

void TCheckCardForm::CardType_EditChange() {
    ui->Register_Bt->setEnabled(!ui->CardType_Edit->text().isEmpty());
}

void TCheckCardForm::ReadCard_BtClick() {
    BusyCardRunner runner(this);
    std::optional<CardReadout> card;
    try {
        card = ReadCardForView(windowPrompt(), runner);
    } catch (const DbError &e) {
        ShowDbError(this, e);
        return;
    }
    // When no card is returned, the boxes keep what they showed before.
    if (card) showCard(*card);
}

void TCheckCardForm::showCard(const CardReadout &card) {
    commonDoors_ = card.commonDoors;
    const QLocale l = locale();
    ui->Rom_Edit->setText(card.rom);
    ui->CardHolder_Edit->setText(card.holder);
    // Only a card of kind 2 shows seconds in its start time; the end time never does.
    ui->StartTime_Edit->setText(timeText(l, card.start, card.kind == 2));
    ui->CardType_Edit->setText(card.typeTitle);
    ui->Override_RG->setItemIndex(card.override ? *card.override : -1);
    ui->EndTime_Edit->setText(timeText(l, card.end, false));
    ui->Building_Edit->setText(card.building);
    // The caption changes only for a non-empty label. "Group:" gets the group caption and any
    // other text the building caption; an empty label leaves the previous caption.
    if (card.buildingLabel == QLatin1String("Group:")) {
        ui->Label8->setText(message(MsgGroupLabel));
    } else if (!card.buildingLabel.isEmpty()) {
        ui->Label8->setText(message(MsgBuildingLabel));
    }
    ui->Floor_Edit->setText(card.floor);
    // Rooms are listed only for kinds 4 and 11; every other kind empties the box.
    ui->RoomNo_Edit->setText(card.kind == 4 || card.kind == 11 ? joinedRooms(card.rooms) : QString());
    ui->CommonDoor_Bt->setEnabled(card.commonDoorsEnabled);
}

void TCheckCardForm::Register_BtClick() {
    BusyCardRunner runner(this);
    try {
        // When CancelCard returns false, the boxes stay as they are and no new read happens.
        if (!CancelCard(windowPrompt(), runner, message(MsgCancelQuestion), message(MsgCancelCaption))) return;
    } catch (const DbError &e) {
        ShowDbError(this, e);
        return;
    }
    // The boxes show the card as it now is.
    ReadCard_BtClick();
}

void TCheckCardForm::CommonDoor_BtClick() {
    // The card's doors, shown without changes.
    CommonDoorWords doors = commonDoors_;
    // The window gets a copy, so nothing it does to its words can reach commonDoors_.
    ShowCommonDoorWindow(this, CommonDoorViewMode, doors);
}

void ShowCardWindow(QWidget *parent) {
    auto *window = new TCheckCardForm(parent);
    window->exec();
}

}  // namespace pardova
