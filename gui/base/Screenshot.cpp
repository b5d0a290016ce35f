#include "gui/base/Screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QPixmap>
#include <QWidget>

namespace pardova {

QString saveScreenshot(QWidget *window, const QString &name) {
    const QString dir = qEnvironmentVariable("PARDOVA_SCREENSHOTS");
    if (dir.isEmpty() || !window) return {};
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    // The picture shows the window as laid out after its last change of texts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return window->grab().save(path) ? path : QString();
}

}  // namespace pardova
