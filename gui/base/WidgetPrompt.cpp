/*
 * Implements UserPrompt with modal QMessageBox and QInputDialog boxes, each parented to whatever
 * window is active at the time of the call.
 */
#include "gui/base/WidgetPrompt.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace pardova {

namespace {

// Error maps to Critical. None and any value not listed give no icon.
QMessageBox::Icon boxIcon(UserPrompt::Icon icon) {
    switch (icon) {
        case UserPrompt::Icon::Information:
            return QMessageBox::Information;
        case UserPrompt::Icon::Warning:
            return QMessageBox::Warning;
        case UserPrompt::Icon::Error:
            return QMessageBox::Critical;
        case UserPrompt::Icon::Question:
            return QMessageBox::Question;
        case UserPrompt::Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void WidgetPrompt::message(const QString &caption, const QString &text, Icon icon) {
    QMessageBox box(boxIcon(icon), caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

bool WidgetPrompt::okCancel(const QString &caption, const QString &text, Icon icon) {
    QMessageBox box(boxIcon(icon), caption, text, QMessageBox::Ok | QMessageBox::Cancel, QApplication::activeWindow());
    // Only the Ok button gives true; Cancel or closing the box gives false.
    return box.exec() == QMessageBox::Ok;
}

std::optional<QString> WidgetPrompt::input(const QString &caption, const QString &prompt, const QString &text) {
    bool ok = false;
    QString answer = QInputDialog::getText(QApplication::activeWindow(), caption, prompt, QLineEdit::Normal, text, &ok);
    // nullopt marks a cancel, so an accepted empty answer stays distinct from it.
    if (!ok) return std::nullopt;
    return answer;
}

}  // namespace pardova
