/*
 * Runs the room list chooser. FormCreate loads the filter choices into the three combo boxes.
 * FindRoomList reads the rooms that match the chosen building, floor, room type and occupancy into
 * rows_ and fills the grid from them, red for rooms with an active stay. The grid's current row
 * drives the detail labels, and selectedRooms and currentRoom read rows_ by grid row. filter()
 * maps the combo indexes back through choices_, so choices_ must stay the list the combos were
 * filled from.
 */
#include "gui/stays/RoomListForm.h"
#include "gui/base/ErrorMessage.h"
#include "gui/base/Fields.h"

#include <QBrush>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QStandardItemModel>
#include <QTableView>
#include <iterator>
#include <stdexcept>
#include <tuple>

#include "UserPrompt.h"
#include "gui/base/RadioGroup.h"
#include "ui_RoomListForm.h"

namespace pardova {

namespace {

// The grid's columns.
const GridColumn kColumns[] = {
    {"Room", "房号"},
    {"Building_name", "楼号"},
    {"Floor", "楼层"},
    {"District", "区域号"},
    {"RoomType", "客房类型"},
    {"inMax", "可住人数"},
    {"RoomState", "房态"},
    {"GuestName", "客人"},
    {"GuestID", "身份证"},
    {"GuestInTime", "入住时间"},
    {"GuestLeaveTime", "预离时间"},
    {"LeaveTime", "离开时间"},
    {"InputUser", "操作人员"},
    {"InputTime", "登记时间"},
};
// Sizes the per-row text array, so a column added to kColumns needs a matching text in
// FindRoomList.
constexpr int kColumnCount = int(std::size(kColumns));

// The "all" entries that end the filter lists: the window's messages.
constexpr int MsgAllBuildings = 0;
constexpr int MsgAllFloors = 1;
constexpr int MsgAllRoomTypes = 2;
// The occupancy shown in the room details: a room with an active stay, a free room.
constexpr int MsgChecked = 3;
constexpr int MsgFree = 4;

// The radio group's items, in the order of RoomOccupancy.
const char *const kOccupancyItems[] = {"所有空房", "所有客房", "已住客房"};

// A room with an active stay is painted on red, a free one on white; selected rows are navy.
const QColor kOccupied(Qt::red);
const QColor kFree(Qt::white);
const QColor kSelected(0, 0, 128);

QString variantText(const QVariant &v) {
    // A null field, such as a missing floor, district or capacity, shows as an empty cell.
    return v.isNull() ? QString() : v.toString();
}

}  // namespace

TRoomList_Form::TRoomList_Form(QWidget *parent)
    : BaseDialog(parent), ui(std::make_unique<Ui::TRoomList_Form>()), model_(new QStandardItemModel(this)) {
    ui->setupUi(this);
    // Adds a maximise button and a system menu to the dialog's title bar.
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint);
    SetUpRoomList(ui->RoomStatus_RadioGroup, kOccupancyItems, model_, kColumns, ui->RoomInfo_DBGrid);
    initLanguage();

    QTableView *grid = ui->RoomInfo_DBGrid;
    grid->verticalHeader()->hide();
    // Each row is the font's height plus 6 pixels; for example, a 14-pixel font gives 20.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setStretchLastSection(true);
    QPalette palette = grid->palette();
    // Also set for the inactive group, so selected rows stay navy when the grid loses focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, kSelected);
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    grid->setPalette(palette);

    connect(ui->Query_Bt, &QPushButton::clicked, this, &TRoomList_Form::Query_BtClick);
    connect(ui->Confirm_Bt, &QPushButton::clicked, this, &TRoomList_Form::Confirm_BtClick);
    connect(grid, &QTableView::doubleClicked, this, &TRoomList_Form::RoomInfo_DBGridDblClick);
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this, &TRoomList_Form::showCurrent);
    // Loads the filters and the first list before the window is shown.
    FormCreate();
}

TRoomList_Form::~TRoomList_Form() = default;

void TRoomList_Form::FormCreate() {
    try {
        fillFilters(RoomListFilterChoices());
    } catch (const DbError &e) {
        // The filters are filled from empty choices and no list is loaded; Query can still load
        // one later.
        fillFilters({});
        ShowDbError(this, e);
        return;
    }
    FindRoomList();
}

void TRoomList_Form::fillFilters(const RoomListChoices &choices) {
    // Stored so that filter() can turn combo indexes back into values from the same choices.
    choices_ = choices;
    FillRoomListFilters(choices, ui->RoomType_CB, ui->Buiding_CB, ui->Floor_CB,
                        {message(MsgAllRoomTypes), message(MsgAllBuildings), message(MsgAllFloors)});
}

RoomListFilter TRoomList_Form::filter() const {
    return ChosenRoomListFilter(choices_, ui->RoomType_CB->currentIndex(), ui->Buiding_CB->currentIndex(),
                                ui->Floor_CB->currentIndex(), ui->RoomStatus_RadioGroup->itemIndex());
}

void TRoomList_Form::FindRoomList() {
    QList<RoomListRow> rows;
    try {
        rows = pardova::FindRoomList(filter());
    } catch (const DbError &e) {
        ShowDbError(this, e);
        // On a database error, rows_ and the grid keep the previous list.
        return;
    }
    rows_ = rows;
    const QLocale shown = locale();
    auto when = [&](const QDateTime &t) { return t.isValid() ? shown.toString(t, QLocale::ShortFormat) : QString(); };
    // Emptied row by row: the column captions stay as they were translated.
    model_->setRowCount(0);
    for (const RoomListRow &r : rows_) {
        const QString texts[kColumnCount] = {QString::number(r.room),
                                             r.buildingName,
                                             variantText(r.floor),
                                             variantText(r.district),
                                             r.roomType,
                                             variantText(r.inMax),
                                             r.roomState,
                                             r.guestName,
                                             r.guestId,
                                             when(r.guestInTime),
                                             when(r.guestLeaveTime),
                                             when(r.leaveTime),
                                             r.inputUser,
                                             when(r.inputTime)};
        // A whole row takes one colour: red when occupied, white otherwise.
        const QBrush background(r.occupied ? kOccupied : kFree);
        // The black text is set on every item, both red and white rows.
        const QBrush foreground(Qt::black);
        QList<QStandardItem *> items;
        for (const QString &text : texts) {
            auto *item = new QStandardItem(text);
            item->setBackground(background);
            item->setForeground(foreground);
            items << item;
        }
        model_->appendRow(items);
    }
    QTableView *grid = ui->RoomInfo_DBGrid;
    grid->resizeColumnsToContents();
    // The first row is current, as a freshly opened list is; nothing is selected yet.
    if (!rows_.isEmpty()) grid->selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::NoUpdate);
    showCurrent();
}

void TRoomList_Form::Query_BtClick() {
    FindRoomList();
}

void TRoomList_Form::Confirm_BtClick() {
    accept();
}

void TRoomList_Form::RoomInfo_DBGridDblClick(const QModelIndex &index) {
    // A double click outside any row does not close the window.
    if (index.isValid()) accept();
}

QList<int> TRoomList_Form::selectedRooms() const {
    QList<int> rooms;
    QSet<int> seen;
    // Ranges are walked in selection order, and rows top to bottom within each range. seen drops a
    // row that lies in two ranges, as in a cell-wise selection.
    for (const QItemSelectionRange &range : ui->RoomInfo_DBGrid->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            if (row < 0 || row >= rows_.size() || seen.contains(row)) continue;
            seen.insert(row);
            rooms << rows_[row].room;
        }
    }
    return rooms;
}

int TRoomList_Form::currentRoom() const {
    const int row = ui->RoomInfo_DBGrid->currentIndex().row();
    // Returns -1 when the grid has no current row.
    return row >= 0 && row < rows_.size() ? rows_[row].room : -1;
}

void TRoomList_Form::showCurrent() {
    const int row = ui->RoomInfo_DBGrid->currentIndex().row();
    const bool valid = row >= 0 && row < rows_.size();
    const RoomListRow r = valid ? rows_[row] : RoomListRow{};
    ui->Building_DBText->setText(valid ? r.buildingName : QString());
    ui->Floor_DBText->setText(valid ? variantText(r.floor) : QString());
    ui->Room_DBText->setText(valid ? QString::number(r.room) : QString());
    // Occupancy comes from the row's occupied flag and is shown as message 3 or 4.
    ui->State_DBText->setText(!valid ? QString() : message(r.occupied ? MsgChecked : MsgFree));
}

}  // namespace pardova
