// Window tests end by deleting the windows they left open. Only windows without a parent go:
// a combo box's pop-up is a top-level widget too, but its combo box deletes it.
#pragma once

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace pardova::test {

inline void deleteTopLevelWindows() {
    QList<QPointer<QWidget>> open;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->parentWidget()) open << w;
    }
    for (const QPointer<QWidget> &w : open)
        delete w.data();  // null once an earlier delete took it
}

}  // namespace pardova::test
