// Sizing shared by the stay windows: date pickers that show the language's long date in full,
// and a window that grows until every column of its list shows.
#pragma once

#include <QString>

#include "app/stays/RoomList.h"

class QComboBox;
class QDateEdit;
class QTableView;
class QWidget;

namespace pardova {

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
