/*
 * Lets the operator work the simulated encoder by hand. The operator can list the cards in the
 * simulator store, make blank cards of the configured technology, place a card on the encoder or
 * remove it, and read it through the normal card-reading path. The state lives in desk_ and its
 * store. After each change, RefreshCards redraws the list, the encoder field and the buttons,
 * keeping the selection by card id. Card operations run through runner_ when it is set, and
 * otherwise through a BusyCardRunner showing a busy message.
 */
#include "gui/sim/SimPanel.h"

#include <QHeaderView>
#include <QTreeWidgetItem>

#include "UserPrompt.h"
#include "app/cards/CardService.h"
#include "app/core/ProgramHome.h"
#include "app/core/Settings.h"
#include "app/sim/SimEncoder.h"
#include "gui/base/BusyCardRunner.h"
#include "gui/base/RadioGroup.h"
#include "ui_SimPanel.h"

namespace pardova {

namespace {

// Indices of this panel's texts as message() looks them up.
enum Msg {
    MsgOnEncoder = 0,
    MsgNoCard = 1,
    MsgChooseCard = 2,
    MsgCaption = 3,
    MsgReading = 4,
    MsgNumber = 5,
    MsgKind = 6,
    MsgBlank = 7,
    MsgRooms = 8,
    MsgValidity = 9,
    MsgMemory = 10,
    MsgNoTechnology = 11,
    MsgResult = 12,
    MsgEmptyStore = 13,
    MsgPreparingBlank = 14,
    MsgBlankNotPrepared = 15,  // %s: the card library's answer
};

}  // namespace

TSimPanel_Form::TSimPanel_Form(QWidget *parent)
    : BaseDialog(parent),
      ui(std::make_unique<Ui::TSimPanel_Form>()),
      desk_(SimulatorStore(), ProgramHome::settingsPath()) {
    ui->setupUi(this);
    // The two items follow BlankKind's order, so an item index and a BlankKind value convert
    // directly.
    ui->BlankKind_RG->setColumns(2);
    ui->BlankKind_RG->setItems({QStringLiteral("出厂卡（传输密钥）"), QStringLiteral("已准备的卡（本酒店密钥）")});
    initLanguage();
    ui->Cards_List->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->qt_store_value->setText(desk_.storeDir());
    // Without a configured technology, the field shows a message and New card is disabled.
    const auto technology = desk_.configuredTechnology();
    ui->qt_technology_value->setText(technology ? QString::fromStdString(sim::technologyName(*technology)).toUpper()
                                                : message(MsgNoTechnology));
    ui->NewCard_Bt->setEnabled(technology.has_value());
    // A Mifare blank comes as from the factory or prepared with the hotel's key.
    ui->BlankKind_RG->setVisible(technology == sim::Technology::Mifare1k);
    ui->BlankKind_RG->setItemIndex(int(BlankKind::Prepared));
    connect(ui->NewCard_Bt, &QPushButton::clicked, this, &TSimPanel_Form::NewCard_BtClick);
    connect(ui->Place_Bt, &QPushButton::clicked, this, &TSimPanel_Form::Place_BtClick);
    connect(ui->Remove_Bt, &QPushButton::clicked, this, &TSimPanel_Form::Remove_BtClick);
    connect(ui->Read_Bt, &QPushButton::clicked, this, &TSimPanel_Form::Read_BtClick);
    connect(ui->Close_Bt, &QPushButton::clicked, this, &QDialog::reject);
    // A current card enables Place and shows its stored kind, uid and memory. A null item, as
    // after a clear, only disables Place.
    connect(ui->Cards_List, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        ui->Place_Bt->setEnabled(item != nullptr);
        if (item) ShowCard(item->text(0));
    });
    RefreshCards();
}

TSimPanel_Form::~TSimPanel_Form() = default;

QString TSimPanel_Form::selectedCard() const {
    const QTreeWidgetItem *item = ui->Cards_List->currentItem();
    return item ? item->text(0) : QString();
}

void TSimPanel_Form::RefreshCards() {
    // The selection is remembered by id before the list is cleared, so it survives the rebuild
    // when the card still exists.
    const QString current = selectedCard();
    QString error;
    const auto cards = desk_.cards(&error);
    ui->Cards_List->clear();
    QTreeWidgetItem *select = nullptr;
    for (const SimCardSummary &c : cards) {
        auto *item = new QTreeWidgetItem(
            ui->Cards_List, {c.id, c.kind.toUpper(), c.uid.toUpper(), c.onEncoder ? message(MsgOnEncoder) : QString()});
        if (c.id == current) select = item;
    }
    if (select) ui->Cards_List->setCurrentItem(select);
    ui->Place_Bt->setEnabled(ui->Cards_List->currentItem() != nullptr);
    // An empty store says so in the content area, but an error from desk_ is written last and
    // replaces that text.
    if (cards.empty()) ui->qt_content->setPlainText(message(MsgEmptyStore));
    const QString onEncoder = desk_.cardOnEncoder();
    ui->qt_encoder_value->setText(onEncoder.isEmpty() ? message(MsgNoCard) : onEncoder);
    // Remove and Read need a card on the encoder.
    ui->Remove_Bt->setEnabled(!onEncoder.isEmpty());
    ui->Read_Bt->setEnabled(!onEncoder.isEmpty());
    if (!error.isEmpty()) ui->qt_content->setPlainText(error);
}

void TSimPanel_Form::NewCard_BtClick() {
    const auto technology = desk_.configuredTechnology();
    if (!technology) return;
    // Any item other than the factory one counts as prepared, including while the group is hidden
    // for other technologies.
    const BlankKind kind =
        ui->BlankKind_RG->itemIndex() == int(BlankKind::Factory) ? BlankKind::Factory : BlankKind::Prepared;
    QString error;
    int16_t libraryResult = rlOK;
    BusyCardRunner busy(this, message(MsgPreparingBlank));
    // The blank is made through runner_ when set, else through the busy runner, which shows the
    // preparing message meanwhile.
    const QString id = desk_.createBlank(*technology, kind, runner_ ? *runner_ : static_cast<CardRunner &>(busy),
                                         &error, &libraryResult);
    if (id.isEmpty()) {
        // When the card library returned an error, its text for the operator's language, or its
        // key when there is no text, is put in place of %s together with the number. An answer "X"
        // with result -3 gives "X (-3)", which replaces desk_'s error.
        if (libraryResult != rlOK) {
            QString answer = EncodeResultMessage(libraryResult, LockSystemInfo.LanguageID);
            if (answer.isEmpty()) answer = EncodeResultKey(libraryResult);
            error = message(MsgBlankNotPrepared)
                        .replace(QStringLiteral("%s"), QStringLiteral("%1 (%2)").arg(answer).arg(libraryResult));
        }
        windowPrompt().message(message(MsgCaption), error, UserPrompt::Icon::Error);
        return;
    }
    RefreshCards();
    // After the refresh, the new card is selected by exact id, and the current-item signal shows
    // its content.
    const auto found = ui->Cards_List->findItems(id, Qt::MatchExactly, 0);
    if (!found.isEmpty()) ui->Cards_List->setCurrentItem(found.first());
}

void TSimPanel_Form::Place_BtClick() {
    const QString id = selectedCard();
    if (id.isEmpty()) {
        windowPrompt().message(message(MsgCaption), message(MsgChooseCard), UserPrompt::Icon::Information);
        return;
    }
    QString error;
    // The list is refreshed whether or not placing worked, so the encoder field matches the store.
    if (!desk_.place(id, &error)) windowPrompt().message(message(MsgCaption), error, UserPrompt::Icon::Error);
    RefreshCards();
}

void TSimPanel_Form::Remove_BtClick() {
    QString error;
    if (!desk_.remove(&error)) windowPrompt().message(message(MsgCaption), error, UserPrompt::Icon::Error);
    RefreshCards();
}

void TSimPanel_Form::Read_BtClick() {
    const QString onEncoder = desk_.cardOnEncoder();
    TCardInfo info = ClearedCardInfo();
    BusyCardRunner busy(this, message(MsgReading));
    // The read uses CallReadCard, the same call a real encoder goes through.
    const int16_t result = CallReadCard(runner_ ? *runner_ : static_cast<CardRunner &>(busy), info);
    ReadCardLabels labels;
    labels.result = message(MsgResult);
    labels.number = message(MsgNumber);
    labels.kind = message(MsgKind);
    labels.blank = message(MsgBlank);
    labels.rooms = message(MsgRooms);
    labels.validity = message(MsgValidity);
    // The first %s of the validity text becomes %1 and the next becomes %2, for DescribeReadCard's
    // arguments.
    labels.validity.replace(labels.validity.indexOf(QStringLiteral("%s")), 2, QStringLiteral("%1"));
    labels.validity.replace(labels.validity.indexOf(QStringLiteral("%s")), 2, QStringLiteral("%2"));
    QStringList lines = DescribeReadCard(result, info, labels);
    // After a blank line comes the memory of the card that was on the encoder when Read was
    // pressed.
    lines << QString() << message(MsgMemory) << desk_.memoryDump(onEncoder);
    ui->qt_content->setPlainText(lines.join(u'\n'));
}

void TSimPanel_Form::ShowCard(const QString &id) {
    // The card is looked up by id in a fresh list from desk_; an id no longer in the store leaves
    // the content as it was.
    for (const SimCardSummary &c : desk_.cards()) {
        if (c.id != id) continue;
        ui->qt_content->setPlainText(c.kind.toUpper() + QStringLiteral("  ") + c.uid.toUpper() +
                                     QStringLiteral("\n\n") + message(MsgMemory) + u'\n' + desk_.memoryDump(id));
        return;
    }
}

}  // namespace pardova
