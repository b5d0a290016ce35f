// Sizing shared by the stay windows: date pickers that show the language's long date in full,
// and a window that grows until every column of its list shows.
#pragma once

#include <QString>
#include <span>

#include "app/stays/RoomList.h"

class QComboBox;
class QStandardItemModel;
class QDateEdit;
class QTableView;
class QWidget;

namespace pardova {

class RadioGroup;

// A column of a room list's grid: the field it shows (kept in the header's user role) and its
// built-in caption, which the translation component replaces.
struct GridColumn {
    const char *field;
    const char *caption;
};

// The room lists' set-up: the occupancy choices (in the order of RoomOccupancy, "all rooms"
// chosen) and the grid's columns, made before the stored texts are loaded so that their captions
// are translated.
void SetUpRoomList(RadioGroup *occupancy, std::span<const char *const> occupancyItems, QStandardItemModel *model,
                   std::span<const GridColumn> columns, QTableView *grid);

// Dates in `format`, with room for the longest date of the language in it.
void ShowDates(QDateEdit *edit, const QString &format);
// The language's long date format (a long month and weekday name).
void ShowLongDates(QDateEdit *edit);

// The room list's filter boxes: each list's choices, then its "all" entry (allEntries: room type,
// building, floor); nothing chosen.
void FillRoomListFilters(const RoomListChoices &choices, QComboBox *roomType, QComboBox *building, QComboBox *floor,
                         const QStringList &allEntries);

// The window grows (never shrinks) until every column of the grid shows, as far as the screen
// allows. Call it once the window is shown and after the columns were fitted to their contents.
void WidenToTheList(QWidget *window, QTableView *grid);

}  // namespace pardova
