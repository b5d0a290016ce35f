/*
 * Opens the common-door and lift windows modally and copies their values back into the caller's
 * variables. The copying happens in a handler on QDialog::finished, which runs inside exec()
 * before exec() returns. Each handler writes through references to the opener's locals and
 * arguments.
 */
#include "gui/cards/CommonDoorWindows.h"
#include "gui/base/ErrorMessage.h"

#include <stdexcept>

#include "UserPrompt.h"
#include "gui/base/BaseWindow.h"
#include "gui/cards/CommonDoorForm.h"
#include "gui/cards/LiftForm.h"

namespace pardova {

// The windows free themselves when they close, and exec() may already have freed them when it
// returns: their values are taken as they finish.

bool ShowCommonDoorWindow(QWidget *parent, int mode, CommonDoorWords &words, QString *id, QString *title) {
    auto *window = new TCommonDoor_Form(words, parent);
    window->setMode(mode);
    bool ok = false;
    // The window is the connection's context, so the handler lives only as long as the window
    // does. It fills ok, which is the opener's result.
    QObject::connect(window, &QDialog::finished, window, [&](int result) {
        ok = result == QDialog::Accepted;
        if (ok) {
            for (std::size_t w = 0; w < 4; ++w)
                words.words[w] = window->words().words[w];
        }
        if (id) *id = ok ? window->chosenId() : QString();
        if (title) *title = ok ? window->chosenTitle() : QString();
    });
    window->exec();
    return ok;
}

bool ShowLiftWindow(QWidget *parent, LiftRanges &ranges) {
    auto *window = new TLift_Form(parent);
    try {
        window->setRanges(ranges);
    } catch (const DbError &e) {
        // A failed lookup leaves that range and the ones after it as the constructor set them, and
        // the window still opens.
        ShowDbError(window, e);
    }
    bool ok = false;
    QObject::connect(window, &QDialog::finished, window, [&](int result) {
        ok = result == QDialog::Accepted;
        try {
            // This runs on Ok and Cancel alike. If ranges() throws, the assignment never happens
            // and ranges keeps its opening values.
            ranges = window->ranges();
        } catch (const DbError &e) {
            ShowDbError(window, e);
        }
    });
    window->exec();
    return ok;
}

}  // namespace pardova
