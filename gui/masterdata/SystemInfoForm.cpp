/*
 * Edits the lock-system settings. They are read into info_ and the widgets when the dialog is
 * created; the operator picks the lock type, the port, the device behind each port, the reader
 * back-end and, for PC/SC, a reader; the settings are then written through
 * pardova::SaveLockSoftInfo. info_ keeps the settings as read, plus the port devices as edited,
 * and saving passes both info_ and the new values. The PC/SC reader list is fetched only when that
 * back-end is first chosen or when the search button is pressed. A successful save accepts the
 * dialog and then calls endProgram, which by default makes the application's event loop exit with
 * code 0.
 */
#include "gui/masterdata/SystemInfoForm.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <climits>

#include "UserPrompt.h"
#include "app/core/Settings.h"
#include "ui_SystemInfoForm.h"

namespace pardova {

TSystemInfo_Form::TSystemInfo_Form(QWidget *parent)
    : BaseDialog(parent), endProgram([] { QCoreApplication::exit(0); }), ui(std::make_unique<Ui::TSystemInfo_Form>()) {
    ui->setupUi(this);
    ui->LockType->setItems({QStringLiteral("TM卡门锁"), QStringLiteral("IC卡门锁"), QStringLiteral("AT感应卡"),
                            QStringLiteral("TI感应卡"), QStringLiteral("Mifare卡")});
    ui->CommPort_RG->setColumns(2);
    ui->CommPort_RG->setItems(
        {QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("COM4")});
    ui->KeyType_RG->setItems({QStringLiteral("KEY A"), QStringLiteral("KEY B")});
    // The sector and block combos hold the numbers 0 to 15 and 0 to 3, so each combo index equals
    // its number. GetLockSoftInfo relies on this when it sets the index straight from the
    // settings.
    for (int i = 0; i <= 15; ++i)
        ui->Sector_CB->addItem(QString::number(i));
    for (int i = 0; i <= 3; ++i)
        ui->Block_CB->addItem(QString::number(i));
    ui->TimeTolerance_SE->setRange(0, MaxTimeTolerance);
    // The item text is what gets saved as Reader, and pcscChosen compares against it.
    ui->Reader_CB->addItems({QStringLiteral("sim"), QString::fromLatin1(PcscReaderBackend)});
    // The Mifare sector settings and the room-ID switch are kept as they are, not shown.
    ui->Panel1->hide();
    ui->UseRoomID_CB->hide();
    QFont buttons = ui->Button1->font();
    buttons.setPixelSize(13);
    ui->Button1->setFont(buttons);
    ui->Button3->setFont(buttons);

    connect(ui->Button1, &QPushButton::clicked, this, &TSystemInfo_Form::Button1Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TSystemInfo_Form::Button3Click);
    connect(ui->CommPort_RG, &RadioGroup::itemIndexChanged, this, &TSystemInfo_Form::CommPort_RGClick);
    connect(ui->PortDevice_Edit, &QLineEdit::textEdited, this, &TSystemInfo_Form::PortDevice_EditChange);
    connect(ui->Reader_CB, &QComboBox::currentTextChanged, this, &TSystemInfo_Form::Reader_CBChange);
    connect(ui->PcscSearch_Bt, &QPushButton::clicked, this, &TSystemInfo_Form::PcscSearch_BtClick);
    FormCreate();
    // The size is fixed only after FormCreate, so it covers the widest state text measured there.
    setFixedSize(size().expandedTo(minimumSizeHint()));
}

TSystemInfo_Form::~TSystemInfo_Form() = default;

void TSystemInfo_Form::FormCreate() {
    initLanguage();
    // The port captions as translated, without the device paths shown beside them.
    portCaptions_.clear();
    for (const QString &item : ui->CommPort_RG->items())
        portCaptions_ << item.section(QStringLiteral("  "), 0, 0);
    // The state line is as wide as its longest text: the dialog's size holds whatever a listing gives.
    int widest = 0;
    for (const int n : {MsgReadersFound, MsgNoReader, MsgNoPcscService, MsgNoPcscBuilt, MsgListingFailed}) {
        // Each state text is measured with 999 filled in for its %s, so a three-digit reader count
        // still fits.
        ui->PcscState_Label->setText(FillMessage(message(n), {QStringLiteral("999")}));
        widest = std::max(widest, ui->PcscState_Label->sizeHint().width());
    }
    ui->PcscState_Label->setMinimumWidth(widest);
    GetLockSoftInfo();
}

void TSystemInfo_Form::GetLockSoftInfo() {
    // info_ keeps the settings as read. SaveLockSoftInfo starts from it and passes it along as the
    // old values.
    info_ = pardova::GetLockSoftInfo();
    ui->HotelName_Edit->setText(info_.HotelName);
    ui->DayCount_SE->setValue(info_.DayCount);
    ui->LeaveTime_Edit->setText(info_.LeaveTime);
    ui->TimeTolerance_SE->setValue(info_.TimeTolerance);
    ui->UseRoomID_CB->setChecked(info_.UseRoomID);
    ui->LockType->setItemIndex(info_.LockType);
    ui->KeyStr_Edit->setText(info_.KeyStr);
    ui->Block_CB->setCurrentIndex(info_.Block);
    ui->Sector_CB->setCurrentIndex(info_.Sector);
    ui->KeyType_RG->setItemIndex(info_.KeyType);
    // The PC/SC reader of the settings, before any listing.
    ui->PcscReader_CB->clear();
    ui->PcscReader_CB->addItem(message(MsgFirstReader));
    if (!info_.PcscReader.isEmpty()) ui->PcscReader_CB->addItem(info_.PcscReader);
    // The last item is selected: the saved reader when there is one, else the first-reader entry
    // at index 0.
    ui->PcscReader_CB->setCurrentIndex(ui->PcscReader_CB->count() - 1);
    ui->PcscState_Label->clear();
    pcscListed_ = false;
    {
        // Signals are blocked so Reader_CBChange does not run here; it runs once, explicitly, just
        // below, after pcscListed_ was reset.
        const QSignalBlocker quiet(ui->Reader_CB);
        ui->Reader_CB->setCurrentText(info_.Reader);
    }
    Reader_CBChange();
    showPortDevices();
    // showPortDevices keeps the current index, and the saved port is then set over it.
    // CommPort_RGClick fills the device field for that port.
    ui->CommPort_RG->setItemIndex(info_.CommPort);
    CommPort_RGClick();
}

bool TSystemInfo_Form::pcscChosen() const {
    return ui->Reader_CB->currentText().trimmed() == QLatin1StringView(PcscReaderBackend);
}

QString TSystemInfo_Form::chosenPcscReader() const {
    const QString text = ui->PcscReader_CB->currentText();
    // Item 0 is the first-reader entry, which gives an empty name; so does an empty combo's text.
    return ui->PcscReader_CB->count() > 0 && text == ui->PcscReader_CB->itemText(0) ? QString() : text;
}

// The reader choice counts only with the PC/SC back-end. Its readers are listed when that
// back-end is first chosen, not before: a hanging service keeps the dialog waiting up to its
// time-out, which the other back-ends need not suffer.
void TSystemInfo_Form::Reader_CBChange() {
    const bool pcsc = pcscChosen();
    for (QWidget *w : {static_cast<QWidget *>(ui->Label13), static_cast<QWidget *>(ui->PcscReader_CB),
                       static_cast<QWidget *>(ui->PcscSearch_Bt), static_cast<QWidget *>(ui->PcscState_Label)})
        w->setEnabled(pcsc);
    // The list is fetched only the first time; later switches back to PC/SC keep the list already
    // shown.
    if (pcsc && !pcscListed_) PcscSearch_BtClick();
}

void TSystemInfo_Form::PcscSearch_BtClick() {
    // The wait cursor stays while PcscReaderList blocks and is put back before the result is
    // shown.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const PcscReaders readers = PcscReaderList();
    QGuiApplication::restoreOverrideCursor();
    // Set even when listing failed, so a later back-end switch does not list again; only the
    // search button lists anew.
    pcscListed_ = true;
    showPcscReaders(readers);
}

void TSystemInfo_Form::showPcscReaders(const PcscReaders &readers) {
    const QString chosen = chosenPcscReader();
    QComboBox *box = ui->PcscReader_CB;
    box->clear();
    box->addItem(message(MsgFirstReader));
    box->addItems(readers.names);
    // The reader chosen stays chosen, also when it is not plugged in now.
    constexpr Qt::MatchFlags exact = Qt::MatchExactly | Qt::MatchCaseSensitive;
    // A result below 1 means the chosen reader was not found (-1) or matched only item 0. In that
    // case it is appended, so it stays selected when it is not plugged in.
    if (!chosen.isEmpty() && box->findText(chosen, exact) < 1) box->addItem(chosen);
    // An empty choice selects the first-reader entry; otherwise the chosen name, which is now in
    // the list, is selected.
    box->setCurrentIndex(chosen.isEmpty() ? 0 : box->findText(chosen, exact));
    // Long names are shown whole in the list.
    box->view()->setMinimumWidth(box->view()->sizeHintForColumn(0));
    ui->PcscState_Label->setText(pcscStateText(readers));
}

QString TSystemInfo_Form::pcscStateText(const PcscReaders &readers) const {
    switch (readers.state) {
        case PcscReaders::State::Listed:
            return readers.names.isEmpty()
                       ? message(MsgNoReader)
                       : FillMessage(message(MsgReadersFound), {QString::number(readers.names.size())});
        case PcscReaders::State::NoService:
            return message(MsgNoPcscService);
        case PcscReaders::State::NotBuilt:
            return message(MsgNoPcscBuilt);
        case PcscReaders::State::Failed:
            // Failed falls through to the listing-failed text.
            break;
    }
    return message(MsgListingFailed);
}

// Each port number shows the device it stands for on this machine.
void TSystemInfo_Form::showPortDevices() {
    QStringList items = portCaptions_;
    // Only ports that have both a caption and a device get the device added. With four captions
    // and two devices, the last two keep their bare captions.
    for (int i = 0; i < items.size() && i < static_cast<int>(info_.PortDevices.size()); ++i)
        items[i] = portCaptions_[i] + QStringLiteral("  ") + info_.PortDevices[i];
    // The index is saved and restored because setItems replaces the items.
    const int current = ui->CommPort_RG->itemIndex();
    ui->CommPort_RG->setItems(items);
    ui->CommPort_RG->setItemIndex(current);
}

void TSystemInfo_Form::CommPort_RGClick() {
    const int port = ui->CommPort_RG->itemIndex();
    ui->PortDevice_Edit->setEnabled(port >= 0);
    // info_.PortDevices is indexed by the port number. With no port chosen (-1), the field is
    // disabled and left empty.
    ui->PortDevice_Edit->setText(port >= 0 ? info_.PortDevices[port] : QString());
}

void TSystemInfo_Form::PortDevice_EditChange() {
    const int port = ui->CommPort_RG->itemIndex();
    if (port < 0) return;
    // The edit goes into info_ at once, so both the caption beside the port and a later save see
    // it.
    info_.PortDevices[port] = ui->PortDevice_Edit->text().trimmed();
    showPortDevices();
}

bool TSystemInfo_Form::SaveLockSoftInfo() {
    // Starting from info_ carries over the fields this dialog does not change, and the port
    // devices as edited.
    LockSoftInfo info = info_;
    info.LockType = ui->LockType->itemIndex();
    info.CommPort = ui->CommPort_RG->itemIndex();
    info.HotelName = ui->HotelName_Edit->text();
    info.DayCount = ui->DayCount_SE->value();
    info.LeaveTime = ui->LeaveTime_Edit->text().trimmed();
    info.TimeTolerance = ui->TimeTolerance_SE->value();
    info.Reader = ui->Reader_CB->currentText().trimmed();
    // The PC/SC reader as typed or chosen; with another back-end it stays as it was.
    if (pcscChosen()) info.PcscReader = chosenPcscReader();
    // Block, key type, key and the room-ID switch cannot be changed here. Only what the operator
    // changed is written; a new lock type is asked about first: the cards of the old technology
    // stop working.
    if (info.LockType != info_.LockType &&
        !windowPrompt().okCancel(windowTitle(), message(MsgLockTypeChange), UserPrompt::Icon::Warning))
        return false;
    // The edited settings and the settings as read are both passed. The result names a refused
    // field or a failed write.
    const SaveLockResult result = pardova::SaveLockSoftInfo(info, info_);
    int refusal = -1;
    QWidget *focus = nullptr;
    switch (result) {
        case SaveLockResult::Saved:
            break;
        case SaveLockResult::BadLeaveTime:
            // Each refusal picks its message and the widget to focus; a failed write has no widget
            // to focus.
            refusal = MsgBadLeaveTime, focus = ui->LeaveTime_Edit;
            break;
        case SaveLockResult::BadLockType:
            refusal = MsgBadLockType, focus = ui->LockType;
            break;
        case SaveLockResult::BadPort:
            refusal = MsgBadPort, focus = ui->CommPort_RG;
            break;
        case SaveLockResult::BadDevice:
            refusal = MsgBadDevice, focus = ui->PortDevice_Edit;
            break;
        case SaveLockResult::BadReader:
            refusal = MsgBadReader, focus = ui->Reader_CB;
            break;
        case SaveLockResult::BadPcscReader:
            refusal = MsgBadPcscReader, focus = ui->PcscReader_CB;
            break;
        case SaveLockResult::WriteFailed:
            refusal = MsgWriteFailed;
            break;
    }
    if (refusal >= 0) {
        // Every refusal message is filled with MaxSettingsValueLength for its %s.
        windowPrompt().message(windowTitle(), FillMessage(message(refusal), {QString::number(MaxSettingsValueLength)}),
                               UserPrompt::Icon::Error);
        if (focus) focus->setFocus();
        return false;
    }
    QString title = QGuiApplication::applicationDisplayName();
    // Used as the title when the application has no display name.
    if (title.isEmpty()) title = QStringLiteral("Hotel lock system");
    windowPrompt().message(title, message(MsgSaved) + QStringLiteral("\n\n") + message(MsgRestart),
                           UserPrompt::Icon::Question);
    return true;
}

void TSystemInfo_Form::Button1Click() {
    // A failed save leaves the dialog open. On success the dialog is accepted first, and then
    // endProgram runs if one is set.
    if (!SaveLockSoftInfo()) return;
    accept();
    if (endProgram) endProgram();
}

void TSystemInfo_Form::Button3Click() {
    reject();
}

}  // namespace pardova
