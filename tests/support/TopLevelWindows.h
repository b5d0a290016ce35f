// What window tests share: finding a window's controls by name, clicking and typing, and
// deleting the windows a test left open.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace pardova::test {

template <class T>
T *child(QWidget *window, const char *name) {
    T *c = window->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

inline void click(QWidget *window, const char *button) {
    QTest::mouseClick(child<QPushButton>(window, button), Qt::LeftButton);
}

// Replaces an edit field's text by typing, as an operator does.
inline void type(QWidget *window, const char *edit, const QString &text) {
    auto *e = child<QLineEdit>(window, edit);
    e->setFocus();
    e->selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(e, Qt::Key_Delete);
    } else {
        QTest::keyClicks(e, text);
    }
}

// Acts on a window that the code under test opens modally (exec()) and so does not return
// until it closes: `act` runs once the modal window named `name` is up, and usually closes it.
// Call it before the action that opens the window. When no such window comes up within the
// deadline the test fails and the waiting stops.
inline void onModal(const char *name, std::function<void(QWidget *)> act, int deadlineMs = 10000) {
    auto *timer = new QTimer;
    auto *clock = new QElapsedTimer;
    clock->start();
    const QString wanted = QString::fromLatin1(name);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, wanted, act = std::move(act), deadlineMs] {
        QWidget *w = QApplication::activeModalWidget();
        const bool up = w && w->isVisible() && w->objectName() == wanted;
        if (!up && clock->elapsed() < deadlineMs) return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (up) {
            act(w);
        } else {
            ADD_FAILURE() << "no modal window " << wanted.toStdString() << " came up";
        }
    });
    timer->start(5);
}

// Only windows without a parent go: a combo box's pop-up is a top-level widget too, but its
// combo box deletes it.
inline void deleteTopLevelWindows() {
    QList<QPointer<QWidget>> open;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->parentWidget()) open << w;
    }
    for (const QPointer<QWidget> &w : open)
        delete w.data();  // null once an earlier delete took it
}

}  // namespace pardova::test
