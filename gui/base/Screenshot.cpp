#include "gui/base/Screenshot.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace pardova {

QString saveScreenshot(QWidget *window, const QString &name) {
    const QString dir = qEnvironmentVariable("PARDOVA_SCREENSHOTS");
    if (dir.isEmpty() || !window) return {};
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    return window->grab().save(path) ? path : QString();
}

}  // namespace pardova
