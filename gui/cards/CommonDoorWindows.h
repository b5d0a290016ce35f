// Opening the common-door and lift windows. The openers hand the window their own values and take
// them back when it closes; nothing is shared through program-wide variables.
#pragma once

#include <QString>

#include "app/cards/CommonDoors.h"

class QWidget;

namespace pardova {

// The modes of the common-door window.
enum CommonDoorMode : int {
    CommonDoorViewMode = 0,    // the doors are only shown (a card's doors, or one door to pick)
    CommonDoorChooseMode = 1,  // a click on a row turns that door on or off
    CommonDoorEditMode = 2,    // names and descriptions are edited and saved
};

// Opens the common-door window modally in `mode`; the table's flags are set from `words` first. After "Ok": words 0 to
// 3 are those of the flags (word 4 is kept), and *id and *title the ID and name of the row that was current; true.
// Otherwise the words are left as they were, *id and *title are emptied, and the result is false.
bool ShowCommonDoorWindow(QWidget *parent, int mode, CommonDoorWords &words, QString *id = nullptr,
                          QString *title = nullptr);

// Opens the lift window modally showing `ranges`; whatever the button, they are then replaced by
// the ranges shown when it closed (a building named in a box that the building table does not
// hold gives -15). True after "Ok".
bool ShowLiftWindow(QWidget *parent, LiftRanges &ranges);

}  // namespace pardova
