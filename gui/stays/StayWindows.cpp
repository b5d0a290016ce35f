/*
 * Each function makes its window as a child of the given parent, prepares it and runs it modally,
 * so the call returns only after the window has closed. Only the room list hands anything back:
 * its selection is copied into the caller's variables from the accepted signal, while the window
 * still exists.
 */
#include "gui/stays/StayWindows.h"

#include "gui/stays/CheckGuestInRecordForm.h"
#include "gui/stays/GroupCheckInForm.h"
#include "gui/stays/GuestChangeValidDateForm.h"
#include "gui/stays/GuestLeaveForm.h"
#include "gui/stays/GuestQuickInForm.h"
#include "gui/stays/RoomListForm.h"

namespace pardova {

void ShowQuickCheckInWindow(QWidget *parent, const QList<int> &rooms) {
    auto *window = new TGuestQuickIn_Form(parent);
    window->setRooms(rooms);
    window->exec();
}

void ShowCheckOutWindow(QWidget *parent) {
    auto *window = new TGuestLeave_Form(parent);
    window->exec();
}

void ShowStayExtensionWindow(QWidget *parent) {
    auto *window = new TGuestChangeValidDate_Form(parent);
    window->exec();
}

void ShowGuestQueryWindow(QWidget *parent) {
    (new TCheckGuestInRecord_Form(parent))->exec();
}

void ShowGroupCheckInWindow(QWidget *parent, const QList<int> &rooms) {
    auto *window = new TGroupCheckIn_Form(parent);
    window->startBooking(rooms);
    window->exec();
}

bool ShowRoomListWindow(QWidget *parent, QList<int> *selectedRooms, int *currentRoom) {
    auto *window = new TRoomList_Form(parent);
    // exec() frees the window before it returns: the rows are read as it closes with OK.
    QObject::connect(window, &QDialog::accepted, window, [window, selectedRooms, currentRoom] {
        // A null pointer means the caller does not want that result.
        if (selectedRooms) *selectedRooms = window->selectedRooms();
        if (currentRoom) *currentRoom = window->currentRoom();
    });
    // Rejecting or closing the window leaves both outputs as they were and returns false.
    return window->exec() == QDialog::Accepted;
}

}  // namespace pardova
