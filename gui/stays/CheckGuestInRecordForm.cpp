/*
 * A read-only guest search: filter() turns the window's fields into a GuestQueryFilter,
 * FindGuestInData passes it to FindGuests, and the rows come into a RecordTableModel as texts from
 * GuestQueryTexts in the window's locale. The print button hands that same model to the print
 * form, so the report shows what the list holds, including the column the grid hides. rows_ keeps
 * only the last successful result: a bad room number or a database error leaves both rows_ and the
 * list unchanged. The constructor fills the filter items, sets every date picker to today and runs
 * a first search, so the window opens on today's staying guests.
 */
#include "gui/stays/CheckGuestInRecordForm.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>

#include "Print.h"
#include "UserPrompt.h"
#include "app/core/Settings.h"
#include "app/masterdata/Rooms.h"
#include "gui/base/ErrorMessage.h"
#include "gui/base/Fields.h"
#include "gui/base/RadioGroup.h"
#include "gui/stays/StayWindows.h"
#include "ui_CheckGuestInRecordForm.h"

namespace pardova {

namespace {
// The filter's items, in the order of GuestQueryFilter::Guests.
const char *const kGuestItems[] = {"在住客人", "所有客人", "退房客人"};
// The list's built-in column titles, in the order of GuestQueryColumns().
const char *const kTitles[] = {"宾客姓名", "证件号码", "房号",       "卡号",    "入住时间",
                               "预离时间", "退房时间", "操作员姓名", "登记时间"};
// The index of "卡号" in kTitles, the fourth title; it is hidden only in the grid, so the model and
// the printed report still carry it.
constexpr int kCardNumberColumn = 3;
}  // namespace

TCheckGuestInRecord_Form::TCheckGuestInRecord_Form(QWidget *parent)
    : BaseDialog(parent),
      ui(std::make_unique<Ui::TCheckGuestInRecord_Form>()),
      model_(new RecordTableModel(GuestQueryColumns(), this)) {
    ui->setupUi(this);
    QStringList items;
    for (const char *item : kGuestItems)
        items << QString::fromUtf8(item);
    ui->RecordFilter_RG->setColumns(3);
    ui->RecordFilter_RG->setItems(items);
    // The items follow the enum's order, so the enum value doubles as the item index; staying
    // guests is the default.
    ui->RecordFilter_RG->setItemIndex(int(GuestQueryFilter::Guests::Staying));
    // Titles are set for the nine columns kTitles covers, in the order of GuestQueryColumns().
    for (int c = 0; c < int(std::size(kTitles)); ++c)
        model_->setHeaderData(c, Qt::Horizontal, QString::fromUtf8(kTitles[c]));
    ui->GuestInRecord_DBGrid->setModel(model_);
    initLanguage();

    // The report prints the card number; the list leaves it out.
    ui->GuestInRecord_DBGrid->setColumnHidden(kCardNumberColumn, true);
    ui->GuestInRecord_DBGrid->horizontalHeader()->setStretchLastSection(true);
    ui->GuestInRecord_DBGrid->setWordWrap(false);
    // Digits only, and an empty field is allowed, since "[0-9]*" also matches nothing.
    ui->E_RoomNo->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ui->E_RoomNo));
    const QDate today = QDate::currentDate();
    for (QDateEdit *d : {ui->Start_Date_GI, ui->End_Date_GI, ui->Input_Start_Date_GL, ui->Input_End_Date_GL,
                         ui->Start_Date_GL, ui->End_Date_GL}) {
        ShowLongDates(d);
        d->setDate(today);
    }
    // Run once by hand before the signal is connected, so CheckBox3 matches the default filter and
    // starts disabled.
    RecordFilter_RGClick();

    connect(ui->RecordFilter_RG, &RadioGroup::itemIndexChanged, this, &TCheckGuestInRecord_Form::RecordFilter_RGClick);
    connect(ui->CheckBox2, &QCheckBox::toggled, this, [this](bool on) {
        ui->Input_Start_Date_GL->setEnabled(on);
        ui->Input_End_Date_GL->setEnabled(on);
    });
    connect(ui->CheckBox3, &QCheckBox::toggled, this, [this](bool on) {
        ui->Start_Date_GL->setEnabled(on);
        ui->End_Date_GL->setEnabled(on);
    });
    connect(ui->SpeedButton1, &QPushButton::clicked, this, &TCheckGuestInRecord_Form::SpeedButton1Click);
    connect(ui->Find_Bt, &QPushButton::clicked, this, &TCheckGuestInRecord_Form::FindGuestInData);
    connect(ui->Button1, &QPushButton::clicked, this, &TCheckGuestInRecord_Form::Button1Click);
    connect(ui->Close_Bt, &QPushButton::clicked, this, &TCheckGuestInRecord_Form::close);
    // The first search uses today for every range, the staying-guests filter and empty name and
    // room fields.
    FindGuestInData();
}

TCheckGuestInRecord_Form::~TCheckGuestInRecord_Form() = default;

void TCheckGuestInRecord_Form::RecordFilter_RGClick() {
    // The check-out range means something only for guests who may have left; a ticked box keeps
    // its condition while it is disabled.
    ui->CheckBox3->setEnabled(ui->RecordFilter_RG->itemIndex() != int(GuestQueryFilter::Guests::Staying));
}

std::optional<GuestQueryFilter> TCheckGuestInRecord_Form::filter() const {
    GuestQueryFilter f;
    // An index of -1, with no item chosen, is clamped to 0, the first Guests value.
    f.guests = GuestQueryFilter::Guests(std::max(0, ui->RecordFilter_RG->itemIndex()));
    f.checkIn = {ui->Start_Date_GI->date(), ui->End_Date_GI->date()};
    f.name = ui->E_GuestName->text();
    // Spaces are trimmed, so " 305 " becomes 305; an empty field puts no room condition into the
    // filter.
    const QString room = ui->E_RoomNo->text().trimmed();
    if (!room.isEmpty()) {
        bool ok = false;
        const int number = room.toInt(&ok);
        // A digit string too long for int fails toInt, and a number IsValidRoomNumber rejects also
        // fails; either way the caller gets nothing and warns.
        if (!ok || !IsValidRoomNumber(number)) return std::nullopt;
        f.room = number;
    }
    // The optional ranges go into the filter only while their boxes are ticked.
    if (ui->CheckBox2->isChecked())
        f.expectedDeparture = DayRange{ui->Input_Start_Date_GL->date(), ui->Input_End_Date_GL->date()};
    if (ui->CheckBox3->isChecked()) f.checkOut = DayRange{ui->Start_Date_GL->date(), ui->End_Date_GL->date()};
    return f;
}

void TCheckGuestInRecord_Form::FindGuestInData() {
    const std::optional<GuestQueryFilter> f = filter();
    if (!f) {
        // The warning quotes the room text as it was typed, trimmed.
        windowPrompt().message(message(MsgCaption),
                               FillMessage(message(MsgNoSuchRoom), {ui->E_RoomNo->text().trimmed()}),
                               UserPrompt::Icon::Warning);
        return;
    }
    try {
        // Assigned only on success, so a DbError keeps the previous rows.
        rows_ = FindGuests(*f);
    } catch (const DbError &e) {
        // The list stays as it was.
        ShowDbError(this, e);
        return;
    }
    // Texts are formatted in the window's locale.
    model_->setRows(GuestQueryTexts(rows_, locale()));
    ui->GuestInRecord_DBGrid->resizeColumnsToContents();
}

void TCheckGuestInRecord_Form::Button1Click() {
    PrintForm_Show({window(), model_, print::GuestQueryReport, LockSystemInfo.LanguageID});
}

void TCheckGuestInRecord_Form::SpeedButton1Click() {
    // -1 marks "nothing chosen": the field changes only when the room window reports success and a
    // room of 0 or more.
    int room = -1;
    if (ShowRoomListWindow(this, nullptr, &room) && room >= 0) ui->E_RoomNo->setText(QString::number(room));
}

}  // namespace pardova
