/*
 * Shows the logic's messages and OK/Cancel questions as modal message boxes over the active
 * window.
 */
#include "core/GuiPrompt.h"

#include <QApplication>
#include <QMessageBox>

namespace pardova {

void GuiPrompt::message(const QString &caption, const QString &text, Icon icon) {
    // Icon::None leaves the box without an icon; each other kind maps to the matching QMessageBox
    // icon.
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    switch (icon) {
        case Icon::Information:
            boxIcon = QMessageBox::Information;
            break;
        case Icon::Warning:
            boxIcon = QMessageBox::Warning;
            break;
        case Icon::Error:
            boxIcon = QMessageBox::Critical;
            break;
        case Icon::Question:
            boxIcon = QMessageBox::Question;
            break;
        case Icon::None:
            break;
    }
    // The box is modal and parented to the active window, which may be none.
    QMessageBox box(boxIcon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

bool GuiPrompt::question(const QString &caption, const QString &text) {
    // True only for OK; Cancel, or closing the box, gives false.
    return QMessageBox::question(QApplication::activeWindow(), caption, text, QMessageBox::Ok | QMessageBox::Cancel) ==
           QMessageBox::Ok;
}

}  // namespace pardova
