/*
 * Opens the quick check-in window with the given rooms, or the check-out window, and waits for it
 * to close.
 */
#include "core/StayWindows.h"

#include "core/GuestLeaveForm.h"
#include "core/GuestQuickInForm.h"

namespace pardova {

void ShowQuickCheckInWindow(QWidget *parent, const QList<int> &rooms) {
    auto *window = new TGuestQuickIn_Form(parent);
    // Rooms are set before exec so the window opens with them filled in.
    window->setRooms(rooms);
    window->exec();
}

void ShowCheckOutWindow(QWidget *parent) {
    auto *window = new TGuestLeave_Form(parent);
    window->exec();
}

}  // namespace pardova
