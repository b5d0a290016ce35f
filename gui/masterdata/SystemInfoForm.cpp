#include "gui/masterdata/SystemInfoForm.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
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
    for (int i = 0; i <= 15; ++i)
        ui->Sector_CB->addItem(QString::number(i));
    for (int i = 0; i <= 3; ++i)
        ui->Block_CB->addItem(QString::number(i));
    ui->TimeTolerance_SE->setRange(0, MaxTimeTolerance);
    ui->Reader_CB->addItem(QStringLiteral("sim"));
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
    FormCreate();
    setFixedSize(size().expandedTo(minimumSizeHint()));
}

TSystemInfo_Form::~TSystemInfo_Form() = default;

void TSystemInfo_Form::FormCreate() {
    initLanguage();
    // The port captions as translated, without the device paths shown beside them.
    portCaptions_.clear();
    for (const QString &item : ui->CommPort_RG->items())
        portCaptions_ << item.section(QStringLiteral("  "), 0, 0);
    GetLockSoftInfo();
}

void TSystemInfo_Form::GetLockSoftInfo() {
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
    ui->Reader_CB->setCurrentText(info_.Reader);
    showPortDevices();
    ui->CommPort_RG->setItemIndex(info_.CommPort);
    CommPort_RGClick();
}

// Each port number shows the device it stands for on this machine.
void TSystemInfo_Form::showPortDevices() {
    QStringList items = portCaptions_;
    for (int i = 0; i < items.size() && i < static_cast<int>(info_.PortDevices.size()); ++i)
        items[i] = portCaptions_[i] + QStringLiteral("  ") + info_.PortDevices[i];
    const int current = ui->CommPort_RG->itemIndex();
    ui->CommPort_RG->setItems(items);
    ui->CommPort_RG->setItemIndex(current);
}

void TSystemInfo_Form::CommPort_RGClick() {
    const int port = ui->CommPort_RG->itemIndex();
    ui->PortDevice_Edit->setEnabled(port >= 0);
    ui->PortDevice_Edit->setText(port >= 0 ? info_.PortDevices[port] : QString());
}

void TSystemInfo_Form::PortDevice_EditChange() {
    const int port = ui->CommPort_RG->itemIndex();
    if (port < 0) return;
    info_.PortDevices[port] = ui->PortDevice_Edit->text().trimmed();
    showPortDevices();
}

bool TSystemInfo_Form::SaveLockSoftInfo() {
    LockSoftInfo info = info_;
    info.LockType = ui->LockType->itemIndex();
    info.CommPort = ui->CommPort_RG->itemIndex();
    info.HotelName = ui->HotelName_Edit->text();
    info.DayCount = ui->DayCount_SE->value();
    info.LeaveTime = ui->LeaveTime_Edit->text().trimmed();
    info.TimeTolerance = ui->TimeTolerance_SE->value();
    info.Reader = ui->Reader_CB->currentText().trimmed();
    // Block, key type, key and the room-ID switch cannot be changed here. Only what the operator
    // changed is written; a new lock type is asked about first: the cards of the old technology
    // stop working.
    if (info.LockType != info_.LockType &&
        !windowPrompt().okCancel(windowTitle(), message(MsgLockTypeChange), UserPrompt::Icon::Warning))
        return false;
    const SaveLockResult result = pardova::SaveLockSoftInfo(info, info_);
    int refusal = -1;
    QWidget *focus = nullptr;
    switch (result) {
        case SaveLockResult::Saved:
            break;
        case SaveLockResult::BadLeaveTime:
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
        case SaveLockResult::WriteFailed:
            refusal = MsgWriteFailed;
            break;
    }
    if (refusal >= 0) {
        windowPrompt().message(windowTitle(), message(refusal), UserPrompt::Icon::Error);
        if (focus) focus->setFocus();
        return false;
    }
    QString title = QGuiApplication::applicationDisplayName();
    if (title.isEmpty()) title = QStringLiteral("Hotel lock system");
    windowPrompt().message(title, message(MsgSaved) + QStringLiteral("\n\n") + message(MsgRestart),
                           UserPrompt::Icon::Question);
    return true;
}

void TSystemInfo_Form::Button1Click() {
    if (!SaveLockSoftInfo()) return;
    accept();
    if (endProgram) endProgram();
}

void TSystemInfo_Form::Button3Click() {
    reject();
}

}  // namespace pardova
