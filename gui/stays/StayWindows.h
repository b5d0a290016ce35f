// Opening the stay windows from the main window.
#pragma once

#include <QList>

class QWidget;

namespace pardova {

// The quick check-in window, its room fields filled with up to eight rooms; the box for more
// rooms is ticked when more than one is given.
void ShowQuickCheckInWindow(QWidget *parent, const QList<int> &rooms);
void ShowCheckOutWindow(QWidget *parent);
void ShowStayExtensionWindow(QWidget *parent);
// The group check-in window; with rooms (the room board's selection) a new booking of them is
// started before it shows.
void ShowGuestQueryWindow(QWidget *parent);
void ShowGroupCheckInWindow(QWidget *parent, const QList<int> &rooms);

// The room list, modally. True when it closed with OK; then `selectedRooms` receives the rooms
// of the selected rows in the order of the grid's selection list and `currentRoom` the current
// row's room (-1 when there is none). Either may be null.
bool ShowRoomListWindow(QWidget *parent, QList<int> *selectedRooms, int *currentRoom = nullptr);

}  // namespace pardova
