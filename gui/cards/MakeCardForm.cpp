/*
 * Builds the special-card window, whose tab control holds one page per staff card kind plus the
 * authorisation page. The constructor fills the lists, hides the features the lock system lacks
 * and presets every picker by its object-name prefix; it connects the signals last.
 * PageControl1Change enables the current page and Encode only when the operator holds that tab's
 * right. Encode reads the page through fields() and gather() and passes it, with commonDoors_ and
 * commonData_, to IssueStaffCard.
 */
#include "gui/cards/MakeCardForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QTimeEdit>

#include "IniFile.h"
#include "UserPrompt.h"
#include "app/cards/CardIssueRecords.h"
#include "app/core/Database.h"
#include "app/core/Settings.h"
#include "app/masterdata/MasterData.h"
#include "gui/base/BusyCardRunner.h"
#include "gui/base/ErrorMessage.h"
#include "gui/base/Fields.h"
#include "gui/base/RadioGroup.h"
#include "gui/cards/CardIssueRecordForm.h"
#include "gui/cards/CheckCardForm.h"
#include "gui/cards/CommonDoorWindows.h"
#include "ui_MakeCardForm.h"

namespace pardova {

namespace {

// The dates a card can carry: its year is stored less 2000 in one byte.
const QDate FirstCardDate(2000, 1, 1);
// 2000 plus 255, the largest one-byte value, gives the last year 2255.
const QDate LastCardDate(2255, 12, 31);

// The time format of the language with the seconds shown.
QString timeWithSeconds(const QLocale &locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // A short format without seconds gains them after the minutes, so "HH:mm" becomes "HH:mm:ss".
    // A format that already shows seconds is kept as it is.
    if (!format.contains(QStringLiteral("ss"))) format.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    return format;
}

}  // namespace

TMakeCard_Form::TMakeCard_Form(QWidget *parent)
    : BaseDialog(parent), endProgram([] { QCoreApplication::exit(0); }), ui(std::make_unique<Ui::TMakeCard_Form>()) {
    ui->setupUi(this);
    ui->LossReportType_RG->setColumns(2);
    ui->LossReportType_RG->setItems({QStringLiteral("By card type"), QStringLiteral("By card number")});
    ui->Void_OPR_RG->setColumns(2);
    ui->Void_OPR_RG->setItems({QStringLiteral("Voided"), QStringLiteral("Not voided")});
    initLanguage();

    // Every caption on one line and in full; the active one bold and underlined.
    QTabBar *bar = ui->PageControl1->tabBar();
    bar->setUsesScrollButtons(false);
    bar->setElideMode(Qt::ElideNone);
    bar->setExpanding(false);
    bar->setStyleSheet(QStringLiteral("QTabBar::tab:selected { font-weight: bold; text-decoration: underline; }"));

    try {
        QStringList buildings;
        dm->GetDataTypeItems(4, buildings, QString());
        for (QComboBox *box : {ui->floor_Building_CB, ui->building_Building_CB}) {
            box->addItems(buildings);
            box->setCurrentIndex(buildings.isEmpty() ? -1 : 0);
        }
        ui->CardType_ComboBox->addItems(CardTypeTitles());
    } catch (const DbError &e) {
        ShowDbError(this, e);
    }
    ui->CardType_ComboBox->setCurrentIndex(-1);

    // The doors start empty and are loaded from the defaults only when the data extension is on.
    // That is the only case in which the door button and the defaults box are shown.
    commonDoors_.clear();
    const bool extension = isOn(LockSystemInfo.DataExtension);
    ui->LossReportType_RG->setEnabled(extension);
    ui->CommonDoor_Bt->setVisible(extension);
    ui->DefaultCommondoors_CB->setVisible(extension);
    if (extension) LoadDefaultCommonDoors(commonDoors_);
    ui->Lift_Bt->setVisible(isOn(LockSystemInfo.Lift));
    // The passage boxes show only when the settings file holds exactly 1 under this key. gather()
    // ignores a hidden box.
    const bool passage = settingsFile().readInteger(ini::SystemInfo, "enNormalOPen", 0) == 1;
    for (QCheckBox *box : {ui->DistrictPassage_CheckBox, ui->BuildingPassage_CheckBox, ui->FloorPassage_CheckBox})
        box->setVisible(passage);

    // Start dates now, end dates a year on; start times now, end times midnight; the daily
    // schedules the whole day.
    const QDateTime now = QDateTime::currentDateTime();
    const QString shortTime = locale().timeFormat(QLocale::ShortFormat);
    for (QDateEdit *date : findChildren<QDateEdit *>()) {
        date->setDateRange(FirstCardDate, LastCardDate);
        ShowLongDates(date);
        // The object-name prefix picks the value: ED_ pickers start one year on, all others start
        // today.
        date->setDate(date->objectName().startsWith(QLatin1String("ED_")) ? now.date().addYears(1) : now.date());
    }
    for (QTimeEdit *time : findChildren<QTimeEdit *>()) {
        const QString name = time->objectName();
        time->setDisplayFormat(shortTime);
        if (name.startsWith(QLatin1String("ST_"))) time->setTime(now.time());
        if (name.startsWith(QLatin1String("ET_")) || name.startsWith(QLatin1String("TS_"))) time->setTime(QTime(0, 0));
        // Names with any other prefix keep the time set in the form file. The prefixes do not
        // overlap, so each picker takes at most one of these values.
        if (name.startsWith(QLatin1String("TE_"))) time->setTime(QTime(23, 59, 59));
    }
    // The time card's picker shows seconds, unlike the short format set above. Its value is reset
    // whenever the time tab is shown.
    ui->TimeCardTm_DTP->setDisplayFormat(timeWithSeconds(locale()));
    ui->TimeCardTm_DTP->setTime(now.time());
    ui->ClientCode_Edit->setText(LockSystemInfo.Pass);

    // A card number is eight hexadecimal digits.
    ui->LossReportRom_Edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,8}")), ui->LossReportRom_Edit));
    ui->LossReportType_RG->setItemIndex(0);
    ui->Void_OPR_RG->setItemIndex(0);
    // Called directly because the group's signal is connected only below. It shows the card-type
    // box and hides the card-number box.
    LossReportType_RGClick();

    // The signals are connected after all the presets, so filling the widgets fires no handler.
    connect(ui->PageControl1, &QTabWidget::currentChanged, this, &TMakeCard_Form::PageControl1Change);
    connect(ui->Encode_Bt, &QPushButton::clicked, this, &TMakeCard_Form::Encode_BtClick);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TMakeCard_Form::close);
    connect(ui->BitBtn3, &QPushButton::clicked, this, [this] { ShowCardWindow(this); });
    connect(ui->ReadClientCard_Bt, &QPushButton::clicked, this, &TMakeCard_Form::ReadClientCard_BtClick);
    connect(ui->CommonDoor_Bt, &QPushButton::clicked, this, &TMakeCard_Form::CommonDoor_BtClick);
    connect(ui->DefaultCommondoors_CB, &QCheckBox::toggled, this, &TMakeCard_Form::DefaultCommondoors_CBClick);
    connect(ui->Lift_Bt, &QPushButton::clicked, this, &TMakeCard_Form::Lift_BtClick);
    connect(ui->LossReportType_RG, &RadioGroup::itemIndexChanged, this, &TMakeCard_Form::LossReportType_RGClick);
    connect(ui->LossReportSelectRom_Bt, &QPushButton::clicked, this, &TMakeCard_Form::LossReportSelectRom_BtClick);

    PageControl1Change();
}

TMakeCard_Form::~TMakeCard_Form() = default;

void TMakeCard_Form::setTab(int index) {
    // An index that maps to no StaffTab falls back to 0.
    if (!StaffTabAt(index)) index = 0;
    {
        // The blocker keeps currentChanged from calling PageControl1Change here, so it runs
        // exactly once below, even when the index does not change.
        const QSignalBlocker quiet(ui->PageControl1);
        ui->PageControl1->setCurrentIndex(index);
    }
    PageControl1Change();
}

// Each page has its own widget set. gather() reads start and end only when startDate is not null.
TMakeCard_Form::TabFields TMakeCard_Form::fields(StaffTab tab) const {
    switch (tab) {
        case StaffTab::Authorisation:
            return {nullptr, nullptr, nullptr, nullptr, ui->E_H_Client, ui->CB_eO_Client};
        case StaffTab::Time:
            return {nullptr, nullptr, nullptr, nullptr, ui->E_H_Time, ui->CB_eO_Time};
        case StaffTab::CheckOut:
            return {ui->SD_GL_Dtp, ui->ST_GL_Dtp, ui->ED_GL_Dtp, ui->ET_GL_Dtp, ui->E_H_GL, ui->CB_eO_GL};
        case StaffTab::Data:
            return {ui->SD_Data_Dtp, ui->ST_Data_Dtp, ui->ED_Data_Dtp, ui->ET_Data_Dtp, ui->E_H_Data, ui->CB_eO_Data};
        case StaffTab::Master:
            return {ui->SD_Chief_Dtp, ui->ST_Chief_Dtp, ui->ED_Chief_Dtp,
                    ui->ET_Chief_Dtp, ui->E_H_Chief,    ui->CB_eO_Chief};
        case StaffTab::District:
            return {ui->SD_District_Dtp, ui->ST_District_Dtp, ui->ED_District_Dtp,
                    ui->ET_District_Dtp, ui->E_H_District,    ui->CB_eO_District};
        case StaffTab::Building:
            return {ui->SD_Building_Dtp, ui->ST_Building_Dtp, ui->ED_Building_Dtp,
                    ui->ET_Building_Dtp, ui->E_H_Building,    ui->CB_eO_Building};
        case StaffTab::Floor:
            return {ui->SD_Floor_Dtp, ui->ST_Floor_Dtp, ui->ED_Floor_Dtp,
                    ui->ET_Floor_Dtp, ui->E_H_Floor,    ui->CB_eO_Floor};
        case StaffTab::LongOpen:
            return {ui->SD_LongOpen_Dtp, ui->ST_LongOpen_Dtp, ui->ED_LongOpen_Dtp,
                    ui->ET_LongOpen_Dtp, ui->E_H_LongOpen,    ui->CB_eO_LongOpen};
        case StaffTab::Emergency:
            return {ui->SD_Emergent_Dtp, ui->ST_Emergent_Dtp, ui->ED_Emergent_Dtp,
                    ui->ET_Emergent_Dtp, ui->E_H_Emergent,    ui->CB_eO_Emergent};
        case StaffTab::LossReport:
            return {ui->SD_Lost_Dtp, ui->ST_Lost_Dtp, ui->ED_Lost_Dtp, ui->ET_Lost_Dtp, ui->E_H_Lost, ui->CB_eO_Lost};
    }
    return {};
}

bool TMakeCard_Form::granted(StaffTab tab) {
    // StaffTabRight gives a member pointer into the rights record. It is applied to whatever
    // CurrentRights() returns at this moment.
    return CurrentRights().*StaffTabRight(tab);
}

void TMakeCard_Form::PageControl1Change() {
    const std::optional<StaffTab> tab = StaffTabAt(ui->PageControl1->currentIndex());
    if (!tab) return;
    const bool right = granted(*tab);
    ui->PageControl1->currentWidget()->setEnabled(right);
    ui->Encode_Bt->setEnabled(right);
    // The common doors are chosen on the district, building, floor and long-open tabs only.
    const bool choosesDoors = *tab >= StaffTab::District && *tab <= StaffTab::LongOpen;
    ui->DefaultCommondoors_CB->setEnabled(right && choosesDoors);
    // While the defaults box is ticked, the door button stays off, since encode() reloads the
    // defaults anyway.
    ui->CommonDoor_Bt->setEnabled(right && choosesDoors && !ui->DefaultCommondoors_CB->isChecked());
    if (*tab == StaffTab::Authorisation) {
        ui->ReadClientCard_Bt->setVisible(right);
        // The authorisation page never encodes. Its card is read with ReadClientCard_Bt, which is
        // shown only to operators who hold the right.
        ui->Encode_Bt->setEnabled(false);
    } else {
        ui->ReadClientCard_Bt->hide();
    }
    // Each visit to the time page resets its picker to five minutes ahead.
    if (*tab == StaffTab::Time) showTimeTab();
}

void TMakeCard_Form::showTimeTab() {
    // At 23:57 this gives 00:02 on the next day, so the date is taken from the same shifted value
    // as the time.
    const QDateTime soon = QDateTime::currentDateTime().addSecs(5 * 60);
    ui->TimeCardDt_DTP->setDate(soon.date());
    ui->TimeCardTm_DTP->setTime(soon.time());
}

void TMakeCard_Form::DefaultCommondoors_CBClick() {
    // Ticking reloads the defaults over any doors chosen by hand. Unticking keeps them and only
    // enables the door button.
    const bool defaults = ui->DefaultCommondoors_CB->isChecked();
    ui->CommonDoor_Bt->setEnabled(!defaults);
    if (defaults) LoadDefaultCommonDoors(commonDoors_);
}

void TMakeCard_Form::CommonDoor_BtClick() {
    // Opens in choose mode. On Cancel, commonDoors_ is left as it was, and the result is not
    // needed.
    ShowCommonDoorWindow(this, CommonDoorChooseMode, commonDoors_);
}

void TMakeCard_Form::Lift_BtClick() {
    // The lift window starts with every building box at the first building.
    LiftRanges ranges{};
    try {
        QStringList buildings;
        dm->GetDataTypeItems(4, buildings, QString());
        if (!buildings.isEmpty()) {
            const auto first = static_cast<int16_t>(GetBuildingID(buildings.first()));
            for (std::size_t k = 0; k < 4; ++k)
                ranges[3 * k] = first;
        }
    } catch (const DbError &e) {
        ShowDbError(this, e);
    }
    // Whatever the button, the record takes the ranges the window showed when it closed.
    ShowLiftWindow(this, ranges);
    // The record's extras are cleared first. Range k is then stored from entries 3k to 3k+2.
    commonData_.clearExtras();
    for (int k = 0; k < 4; ++k) {
        const auto at = static_cast<std::size_t>(3 * k);
        commonData_.setLiftRange(k, ranges[at], ranges[at + 1], ranges[at + 2]);
    }
}

void TMakeCard_Form::LossReportType_RGClick() {
    // Item 1 is "By card number": it shows the void-list box and hides the card-type box.
    const bool byNumber = ui->LossReportType_RG->itemIndex() == 1;
    ui->LossByCardType_GB->setVisible(!byNumber);
    ui->VoidList_GB->setVisible(byNumber);
}

void TMakeCard_Form::LossReportSelectRom_BtClick() {
    // The edit changes only when a card was chosen.
    if (const std::optional<QString> rom = ChooseIssuedCard(this)) ui->LossReportRom_Edit->setText(*rom);
}

StaffCardInput TMakeCard_Form::gather(StaffTab tab) const {
    // The spin boxes, loss-report and card-type controls are read whatever the tab. Only the
    // schedule, passage and building name depend on the tab.
    StaffCardInput in;
    in.tab = tab;
    const TabFields f = fields(tab);
    if (f.startDate) {
        // On tabs without pickers, start and end stay default-constructed QDateTime values.
        in.start = QDateTime(f.startDate->date(), f.startTime->time());
        in.end = QDateTime(f.endDate->date(), f.endTime->time());
    }
    in.tolerance = LockSystemInfo.TimeTolerance;
    in.lossReport = f.lossReport->isChecked();
    in.holder = f.holder->text();
    in.user = LockSystemInfo.OperatorID;
    in.setTime = QDateTime(ui->TimeCardDt_DTP->date(), ui->TimeCardTm_DTP->time());
    in.now = QDateTime::currentDateTime();
    in.commonDoors = commonDoors_;
    in.dataExtension = LockSystemInfo.DataExtension;
    in.lift = LockSystemInfo.Lift;
    const QSpinBox *districts[] = {ui->se_District1, ui->se_District2, ui->se_District3, ui->se_District4};
    const QSpinBox *floors[] = {ui->se_Floor1, ui->se_Floor2, ui->se_Floor3, ui->se_Floor4};
    for (std::size_t i = 0; i < 4; ++i) {
        in.districts[i] = static_cast<int16_t>(districts[i]->value());
        in.floors[i] = static_cast<int16_t>(floors[i]->value());
    }
    const QTimeEdit *scheduleStart = nullptr, *scheduleEnd = nullptr;
    const QCheckBox *passage = nullptr;
    if (tab == StaffTab::District) {
        scheduleStart = ui->TS_District_Dtp, scheduleEnd = ui->TE_District_Dtp, passage = ui->DistrictPassage_CheckBox;
    } else if (tab == StaffTab::Building) {
        scheduleStart = ui->TS_Building_Dtp, scheduleEnd = ui->TE_Building_Dtp, passage = ui->BuildingPassage_CheckBox;
        // The building and floor pages each have their own building box. The district page sets no
        // building name.
        in.buildingName = ui->building_Building_CB->currentText();
    } else if (tab == StaffTab::Floor) {
        scheduleStart = ui->TS_Floor_Dtp, scheduleEnd = ui->TE_Floor_Dtp, passage = ui->FloorPassage_CheckBox;
        in.buildingName = ui->floor_Building_CB->currentText();
    }
    if (scheduleStart) {
        in.scheduleStart = scheduleStart->time();
        in.scheduleEnd = scheduleEnd->time();
        // A passage box counts only while it is visible. isHidden() is true once the constructor
        // has hid it because the setting is not 1.
        in.passage = !passage->isHidden() && passage->isChecked();
    }
    in.lossReportType = ui->LossReportType_RG->itemIndex();
    in.cardTypeIndex = ui->CardType_ComboBox->currentIndex();
    in.cardNumber = ui->LossReportRom_Edit->text();
    in.voidIndex = ui->Void_OPR_RG->itemIndex();
    return in;
}

void TMakeCard_Form::Encode_BtClick() {
    const std::optional<StaffTab> tab = StaffTabAt(ui->PageControl1->currentIndex());
    if (!tab) return;
    // The right is read again here: it may have been taken away since the tab was shown.
    if (!granted(*tab)) {
        windowPrompt().message(windowTitle(), message(MsgNoRight), UserPrompt::Icon::Error);
        PageControl1Change();
        return;
    }
    if (*tab == StaffTab::Authorisation) return;
    encode(*tab);
}

void TMakeCard_Form::encode(StaffTab tab) {
    BusyCardRunner runner(this);
    try {
        // With direct encoding the card is cleared first. If clearing fails, nothing is issued.
        if (isOn(LockSystemInfo.EncodeDirectly) && !ClearCardBeforeIssue(windowPrompt(), runner)) return;
        // Reloaded at each encode, so a ticked defaults box always issues the current defaults.
        if (ui->DefaultCommondoors_CB->isChecked()) LoadDefaultCommonDoors(commonDoors_);
        const StaffCardResult r = IssueStaffCard(windowPrompt(), runner, gather(tab), commonData_);
        // A refusal moves focus to the field that caused it. Other refusal values need no message
        // here.
        switch (r.refusal) {
            case StaffCardRefusal::TimeTooFarAhead:
                windowPrompt().message(windowTitle(), message(MsgTimeTooFarAhead), UserPrompt::Icon::Warning);
                ui->TimeCardTm_DTP->setFocus();
                break;
            case StaffCardRefusal::BadCardNumber:
                windowPrompt().message(windowTitle(), message(MsgBadCardNumber), UserPrompt::Icon::Warning);
                ui->LossReportRom_Edit->setFocus();
                break;
            default:
                break;
        }
        // This is checked separately from the refusal. The message carries r.error.
        if (r.outcome == StaffCardOutcome::NotRecorded) {
            windowPrompt().message(windowTitle(), FillMessage(message(MsgNotRecorded), {r.error}),
                                   UserPrompt::Icon::Warning);
        }
    } catch (const DbError &e) {
        ShowDbError(this, e);
    }
}

void TMakeCard_Form::ReadClientCard_BtClick() {
    // The right is read afresh here, as it is on Encode.
    if (!granted(StaffTab::Authorisation)) {
        windowPrompt().message(windowTitle(), message(MsgNoRight), UserPrompt::Icon::Error);
        PageControl1Change();
        return;
    }
    const QString caption = message(MsgCaption);
    // There are two confirmations: the question, then the request to place the card. Cancel on
    // either one ends here.
    if (!windowPrompt().okCancel(caption, message(MsgReadQuestion), UserPrompt::Icon::Question)) return;
    if (!windowPrompt().okCancel(caption, message(MsgPlaceCard), UserPrompt::Icon::Information)) return;
    std::optional<HotelCodeCard> card;
    {
        // The runner's scope ends before the messages below are shown.
        BusyCardRunner runner(this);
        card = ReadAuthorisationCard(windowPrompt(), runner);
    }
    if (!card) return;
    windowPrompt().message(QGuiApplication::applicationDisplayName(), message(MsgHotelCode) + card->code,
                           UserPrompt::Icon::None);
    // If installing fails, the code edit keeps its old value and the program goes on.
    if (!InstallHotelCode(*card)) {
        windowPrompt().message(caption, message(MsgNotInstalled), UserPrompt::Icon::Error);
        return;
    }
    ui->ClientCode_Edit->setText(card->code);
    windowPrompt().message(caption, message(MsgInstalled), UserPrompt::Icon::Information);
    // The program and the card library read the code at start: the next start works with the new one.
    const std::function<void()> end = endProgram;
    close();
    if (end) end();
}

void ShowStaffCardWindow(QWidget *parent, int tab) {
    auto *window = new TMakeCard_Form(parent);
    window->setTab(tab);
    window->exec();
}

}  // namespace pardova
