/*
 * Shows a DbError's message as an error box through windowPrompt, captioned with the window's
 * title.
 */
#include "gui/base/ErrorMessage.h"

#include <QWidget>

#include "UserPrompt.h"
#include "gui/base/BaseWindow.h"

namespace pardova {

void ShowDbError(const QWidget *window, const DbError &error) {
    windowPrompt().message(window ? window->windowTitle() : QString(), error.message(), UserPrompt::Icon::Error);
}

}  // namespace pardova
