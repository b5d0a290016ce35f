/*
 * Shows the common-door table in a grid, where each row's colour and check mark give that door's
 * flag, and shows the current row's fields in boxes beneath. Creating the window writes the given
 * words into the table's flags and reads the rows back. The mode then decides what acts: view mode
 * changes nothing, choose mode toggles a door's flag on each click, and edit mode lets the shown
 * row's name and description be stored. refresh() rereads rows_ and updates the model's items in
 * place, so the model and rows_ stay in step row for row. Ok stores any pending text, keeps the
 * current row's ID and title, and rebuilds words_ from the flags before accepting.
 */
#include "gui/cards/CommonDoorForm.h"
#include "gui/base/ErrorMessage.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <stdexcept>

#include "UserPrompt.h"
#include "ui_CommonDoorForm.h"

namespace pardova {

namespace {

enum Column { IdColumn, TitleColumn, DescribeColumn, EnabledColumn, ColumnCount };

// The row colours: green where the door is on, white where it is off, black text on both.
const QColor EnabledColor(0x66, 0xcc, 0x66);
const QColor DisabledColor(Qt::white);

// The row's colour says whether the door is on, so the current row keeps it and is marked by a
// frame instead of the selection colour.
class DoorRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QStyleOptionViewItem plain(option);
        // Clearing the selected and focus states makes the base paint keep the item's own
        // background; the frame is then drawn over it in the highlight colour, 2 pixels wide.
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        QStyledItemDelegate::paint(painter, plain, index);
        if (!(option.state & QStyle::State_Selected)) return;
        painter->save();
        painter->setPen(QPen(option.palette.color(QPalette::Highlight), 2));
        // The 1-pixel inset keeps the 2-pixel pen inside the cell.
        const QRect r = option.rect.adjusted(1, 1, -1, -1);
        painter->drawLine(r.topLeft(), r.topRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        // Side lines go only on the first and last columns, so a row's cells together show one
        // frame around the whole row.
        if (index.column() == 0) painter->drawLine(r.topLeft(), r.bottomLeft());
        if (index.column() == index.model()->columnCount() - 1) painter->drawLine(r.topRight(), r.bottomRight());
        painter->restore();
    }
};

void fillItem(QStandardItem *item, const QString &text, bool enabled) {
    item->setText(text);
    item->setBackground(enabled ? EnabledColor : DisabledColor);
    // The text colour is fixed to black on both backgrounds, whatever the palette says.
    item->setForeground(QColor(Qt::black));
}

}  // namespace

TCommonDoor_Form::TCommonDoor_Form(const CommonDoorWords &words, QWidget *parent)
    : BaseDialog(parent),
      ui(std::make_unique<Ui::TCommonDoor_Form>()),
      model_(new QStandardItemModel(0, ColumnCount, this)),
      words_(words) {
    ui->setupUi(this);
    const char *titles[ColumnCount] = {"ID", "Common door", "Describe", "Enabled"};
    for (int c = 0; c < ColumnCount; ++c)
        model_->setHeaderData(c, Qt::Horizontal, QString::fromUtf8(titles[c]));
    ui->CommonDoor_DBGrid->setModel(model_);
    // The delegate is parented to the grid, which owns it.
    ui->CommonDoor_DBGrid->setItemDelegate(new DoorRowDelegate(ui->CommonDoor_DBGrid));
    ui->CommonDoor_DBGrid->verticalHeader()->hide();
    ui->CommonDoor_DBGrid->horizontalHeader()->setStretchLastSection(true);
    // The flag is shown, never changed, by the box.
    ui->Enabled_DBCheckBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    initLanguage(LanguageLoad::Always);

    // The table's flags become those of the words given.
    try {
        // When storing the flags fails, the error is shown and the window goes on with the table
        // as it stands.
        StoreCommonDoorFlags(words_);
    } catch (const DbError &e) {
        ShowDbError(this, e);
    }
    // The rows are read after the flags are stored, so the colours match the words given.
    refresh();
    ui->CommonDoor_DBGrid->resizeColumnsToContents();
    // The current row is set before the row-change connection exists, so nothing is posted here
    // and showRow is called directly.
    if (!rows_.isEmpty()) ui->CommonDoor_DBGrid->setCurrentIndex(model_->index(0, 0));
    showRow(currentRow());

    connect(ui->CommonDoor_DBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TCommonDoor_Form::currentRowChanged);
    connect(ui->CommonDoor_DBGrid, &QTableView::clicked, this, &TCommonDoor_Form::CommonDoor_DBGridCellClick);
    connect(ui->Post_Bt, &QPushButton::clicked, this, &TCommonDoor_Form::Post_BtClick);
    connect(ui->Ok_Bt, &QPushButton::clicked, this, &TCommonDoor_Form::Ok_BtClick);
    connect(ui->Exit_Bt, &QPushButton::clicked, this, &QDialog::reject);
    // The window starts in view mode; the opener sets any other mode before showing it.
    setMode(CommonDoorViewMode);
}

TCommonDoor_Form::~TCommonDoor_Form() = default;

void TCommonDoor_Form::setMode(int mode) {
    mode_ = mode;
    const bool editing = mode_ == CommonDoorEditMode;
    ui->CommonDoor_DBEdit->setReadOnly(!editing);
    ui->Describe_DBEdit->setReadOnly(!editing);
    ui->Post_Bt->setEnabled(editing);
}

int TCommonDoor_Form::currentRow() const {
    const int row = ui->CommonDoor_DBGrid->currentIndex().row();
    // Returns -1 when there is no current row or when it lies beyond rows_.
    return row >= 0 && row < rows_.size() ? row : -1;
}

void TCommonDoor_Form::refresh() {
    try {
        // On an error, rows_ keeps its previous rows and the grid is filled again from them.
        rows_ = ReadCommonDoors();
    } catch (const DbError &e) {
        ShowDbError(this, e);
    }
    // Items are reused, and only missing ones are created. New items can be selected but not
    // edited, so text is typed only in the boxes below the grid.
    if (model_->rowCount() != rows_.size()) model_->setRowCount(int(rows_.size()));
    for (int r = 0; r < rows_.size(); ++r) {
        const CommonDoorRow &door = rows_[r];
        // The Enabled column has no text; its check mark, set below, gives the flag.
        const QString texts[ColumnCount] = {QString::number(door.id), door.title, door.describe, QString()};
        for (int c = 0; c < ColumnCount; ++c) {
            QStandardItem *item = model_->item(r, c);
            if (!item) {
                item = new QStandardItem;
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                model_->setItem(r, c, item);
            }
            fillItem(item, texts[c], door.enabled);
        }
        model_->item(r, EnabledColumn)->setCheckState(door.enabled ? Qt::Checked : Qt::Unchecked);
    }
}

void TCommonDoor_Form::showRow(int row) {
    shownRow_ = row;
    const bool valid = row >= 0;
    // A row of -1 empties all the boxes and clears the check mark.
    ui->ID_DBEdit->setText(valid ? QString::number(rows_[row].id) : QString());
    ui->CommonDoor_DBEdit->setText(valid ? rows_[row].title : QString());
    ui->Describe_DBEdit->setText(valid ? rows_[row].describe : QString());
    ui->Enabled_DBCheckBox->setChecked(valid && rows_[row].enabled);
}

bool TCommonDoor_Form::pending() const {
    // Counts only in edit mode and for a row still in rows_. The boxes are compared with the
    // stored row, so unchanged text stores nothing.
    if (mode_ != CommonDoorEditMode || shownRow_ < 0 || shownRow_ >= rows_.size()) return false;
    const CommonDoorRow &door = rows_[shownRow_];
    return ui->CommonDoor_DBEdit->text() != door.title || ui->Describe_DBEdit->text() != door.describe;
}

bool TCommonDoor_Form::postPending() {
    // Nothing pending counts as success, so Ok goes on.
    if (!pending()) return true;
    try {
        SaveCommonDoor(rows_[shownRow_].id, ui->CommonDoor_DBEdit->text(), ui->Describe_DBEdit->text());
    } catch (const DbError &e) {
        ShowDbError(this, e);
        return false;
    }
    // Rereading after a save makes pending() compare against the stored text from then on.
    refresh();
    return true;
}

void TCommonDoor_Form::currentRowChanged(const QModelIndex &current, const QModelIndex &) {
    // Leaving a row stores what was typed into it, as moving off an edited record always did.
    postPending();
    // A current row beyond rows_, or none at all, empties the boxes.
    showRow(current.isValid() && current.row() < rows_.size() ? current.row() : -1);
}

void TCommonDoor_Form::CommonDoor_DBGridCellClick(const QModelIndex &index) {
    // A click changes a flag only in choose mode. Clicking a green row turns it white once the
    // rows are reread.
    if (mode_ != CommonDoorChooseMode || !index.isValid() || index.row() >= rows_.size()) return;
    try {
        ToggleCommonDoor(rows_[index.row()].id);
    } catch (const DbError &e) {
        ShowDbError(this, e);
    }
    refresh();
    // The boxes are shown again after the reread, so the check mark matches the new flag.
    showRow(currentRow());
}

void TCommonDoor_Form::Post_BtClick() {
    if (mode_ != CommonDoorEditMode) return;
    postPending();
    showRow(currentRow());
}

void TCommonDoor_Form::Ok_BtClick() {
    // When storing fails, the window stays open with the typed text.
    if (!postPending()) return;
    const int row = currentRow();
    // With no current row, the ID and title are empty.
    chosenId_ = row >= 0 ? QString::number(rows_[row].id) : QString();
    chosenTitle_ = row >= 0 ? rows_[row].title : QString();
    try {
        LoadCommonDoorFlags(words_);
    } catch (const DbError &e) {
        ShowDbError(this, e);
        // On failure the window stays open, although the chosen ID and title have already been
        // set.
        return;
    }
    accept();
}

}  // namespace pardova
