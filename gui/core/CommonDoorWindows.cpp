/*
 * Opens the common-door and lift windows modally and hands back what the operator chose. Each
 * window's finished signal copies its values into the caller's variables before the window can be
 * freed, and the return value says whether it was accepted.
 */
#include "core/CommonDoorWindows.h"

#include <stdexcept>

#include "BaseWindow.h"
#include "UserPrompt.h"
#include "core/CommonDoorForm.h"
#include "core/LiftForm.h"

namespace pardova {

// The windows free themselves when they close, and exec() may already have freed them when it
// returns: their values are taken as they finish.

bool ShowCommonDoorWindow(QWidget *parent, int mode, CommonDoorWords &words, QString *id, QString *title) {
    auto *window = new TCommonDoor_Form(words, parent);
    window->setMode(mode);
    bool ok = false;
    // The lambda captures locals by reference, which holds because exec() blocks until finished
    // has fired.
    QObject::connect(window, &QDialog::finished, window, [&](int result) {
        ok = result == QDialog::Accepted;
        if (ok) {
            // The four words are copied only on acceptance, so a rejected window leaves the
            // caller's words unchanged.
            for (std::size_t w = 0; w < 4; ++w)
                words.words[w] = window->words().words[w];
        }
        // id and title may be null and are then skipped; on rejection they are set to empty.
        if (id) *id = ok ? window->chosenId() : QString();
        if (title) *title = ok ? window->chosenTitle() : QString();
    });
    window->exec();
    return ok;
}

bool ShowLiftWindow(QWidget *parent, LiftRanges &ranges) {
    auto *window = new TLift_Form(parent);
    auto showError = [window](const std::runtime_error &e) {
        windowPrompt().message(window->windowTitle(), QString::fromStdString(e.what()), UserPrompt::Icon::Error);
    };
    try {
        // An error from setRanges is shown, and the window still opens.
        window->setRanges(ranges);
    } catch (const std::runtime_error &e) {
        showError(e);
    }
    bool ok = false;
    QObject::connect(window, &QDialog::finished, window, [&](int result) {
        ok = result == QDialog::Accepted;
        try {
            // The ranges are read back whether or not the window was accepted.
            ranges = window->ranges();
        } catch (const std::runtime_error &e) {
            showError(e);
        }
    });
    window->exec();
    return ok;
}

}  // namespace pardova
