/*
 * Sets up the stay windows' room lists. It fills the occupancy group and the grid headers, sizes
 * date editors to their widest sample date, refills the filter boxes with an "all" entry last, and
 * widens a window until its grid's columns fit.
 */
#include "gui/base/Fields.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLocale>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStringList>
#include <QTableView>
#include <algorithm>

#include "gui/base/RadioGroup.h"

namespace pardova {

void SetUpRoomList(RadioGroup *occupancy, std::span<const char *const> occupancyItems, QStandardItemModel *model,
                   std::span<const GridColumn> columns, QTableView *grid) {
    QStringList items;
    for (const char *item : occupancyItems)
        items << QString::fromUtf8(item);
    occupancy->setItems(items);
    // All is chosen after setItems, because setItems may remake the buttons.
    occupancy->setItemIndex(int(RoomOccupancy::All));
    model->setColumnCount(int(columns.size()));
    for (int c = 0; c < int(columns.size()); ++c) {
        model->setHeaderData(c, Qt::Horizontal, QString::fromUtf8(columns[c].caption));
        // The same header section keeps the field name in UserRole, while DisplayRole holds the
        // caption that the translation replaces.
        model->setHeaderData(c, Qt::Horizontal, QString::fromLatin1(columns[c].field), Qt::UserRole);
    }
    grid->setModel(model);
}

void ShowLongDates(QDateEdit *edit) {
    ShowDates(edit, edit->locale().dateFormat(QLocale::LongFormat));
}

void ShowDates(QDateEdit *edit, const QString &format) {
    const QLocale shown = edit->locale();
    edit->setDisplayFormat(format);
    int width = 0;
    // The widest of the three dates, formatted in the editor's locale and font, sets the width.
    for (const QDate &d : {QDate(2026, 9, 30), QDate(2026, 12, 31), QDate(2026, 2, 28)})
        width = std::max(width, edit->fontMetrics().horizontalAdvance(shown.toString(d, edit->displayFormat())));
    // The frame, the arrows and the calendar button beside the text.
    edit->setMinimumWidth(width + 48);
}

void FillRoomListFilters(const RoomListChoices &choices, QComboBox *roomType, QComboBox *building, QComboBox *floor,
                         const QStringList &allEntries) {
    QStringList floors;
    for (int f : choices.floors)
        floors << QString::number(f);
    const std::pair<QComboBox *, QStringList> lists[] = {
        {roomType, choices.roomTypes}, {building, choices.buildingNames}, {floor, floors}};
    for (int i = 0; i < 3; ++i) {
        QComboBox *box = lists[i].first;
        box->clear();
        box->addItems(lists[i].second);
        // allEntries.value(i) gives empty text when the list is shorter than three. Index -1
        // leaves each box with nothing chosen.
        box->addItem(allEntries.value(i));
        box->setCurrentIndex(-1);
    }
}

void WidenToTheList(QWidget *window, QTableView *grid) {
    int columns = grid->verticalHeader()->isVisible() ? grid->verticalHeader()->width() : 0;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        columns += grid->columnWidth(c);
    const int scrollBar = grid->verticalScrollBar()->isVisible() ? grid->verticalScrollBar()->width() : 0;
    // Example: columns 500, frame 1, scroll bar 16 and grid 400 give 500 + 2 + 16 - 400 = 118. A
    // 600-wide window is asked to become 718, capped at the screen's available width.
    const int missing = columns + 2 * grid->frameWidth() + scrollBar - grid->width();
    if (missing <= 0) return;
    int wanted = window->width() + missing;
    if (const QScreen *s = window->screen()) wanted = std::min(wanted, s->availableGeometry().width());
    // Only a growth is applied, so the window never shrinks.
    if (wanted > window->width()) window->resize(wanted, window->height());
}

}  // namespace pardova
