// Opening the stay windows from the main window.
#pragma once

#include <QList>

class QWidget;

namespace pardova {

// The quick check-in window, its room fields filled with up to eight rooms; the box for more
// rooms is ticked when more than one is given.
void ShowQuickCheckInWindow(QWidget *parent, const QList<int> &rooms);
void ShowCheckOutWindow(QWidget *parent);

}  // namespace pardova
