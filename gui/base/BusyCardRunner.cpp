#include "gui/base/BusyCardRunner.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QProgressDialog>
#include <exception>
#include <thread>

namespace pardova {

BusyCardRunner::BusyCardRunner(QWidget *parent, QString text) : parent_(parent), text_(std::move(text)) {}

int16_t BusyCardRunner::run(const std::function<int16_t()> &call) {
    CardCallGuard inCall;
    QProgressDialog busy(text_, QString(), 0, 0, parent_);
    busy.setObjectName(QStringLiteral("qt_card_busy"));
    busy.setWindowModality(Qt::ApplicationModal);
    busy.setCancelButton(nullptr);
    busy.setMinimumDuration(0);
    busy.setAutoClose(false);
    busy.setAutoReset(false);
    // No closing by Esc or the title bar while the card is being written.
    busy.setWindowFlag(Qt::WindowCloseButtonHint, false);

    QEventLoop loop;
    int16_t result = 0;
    std::exception_ptr failure;
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    std::thread worker([&] {
        try {
            result = CallCardLibraryAlone(call);
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    busy.show();
    // Input goes nowhere but the indicator meanwhile; the loop ends when the worker has posted
    // its quit, which waits in the queue if it came before the loop started.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    QGuiApplication::restoreOverrideCursor();
    busy.close();
    if (failure) std::rethrow_exception(failure);
    return result;
}

}  // namespace pardova
