// The one way a database failure reaches the operator: a message box (or the test's scripted
// prompt) with the window's caption, what the operator is told and the database's own words.
#pragma once

#include <QString>

#include "app/core/DbError.h"

class QWidget;

namespace pardova {

// Shows `error` with the caption of `window` (its title).
void ShowDbError(const QWidget *window, const DbError &error);

}  // namespace pardova
