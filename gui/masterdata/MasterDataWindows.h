// Opening the master-data windows, the lock-system settings and the database connection
// dialog. Each is modal and frees itself when it closes.
//
// The opener checks the operator's rights (room types "roomtype", rooms "roominfo", the
// settings and the connection dialog "systeminfo"); at start-up the connection dialog is open.
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace pardova {

void ShowRoomTypesWindow(QWidget *parent);
void ShowBuildingsWindow(QWidget *parent);
// The group of the current row when the window ended with OK (close button or a double click
// on the list); group check-in takes it.
struct ChosenGroup {
    int id;
    QString name;
};
std::optional<ChosenGroup> ShowGuestGroupsWindow(QWidget *parent);
// Closing it announces that rooms changed, so the room board is drawn anew.
void ShowRoomsWindow(QWidget *parent);
// Saving ends the program (the settings take effect at the next start).
void ShowSystemSettingsWindow(QWidget *parent);
// Also run at start-up when the PostgreSQL server cannot be reached.
void ShowDatabaseConnectionWindow(QWidget *parent);

}  // namespace pardova
