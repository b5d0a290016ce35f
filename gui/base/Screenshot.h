// With PARDOVA_SCREENSHOTS=DIR set, GUI tests save a PNG of each window they open, so that
// anyone can look at the windows as their users will.
#pragma once

#include <QString>

class QWidget;

namespace pardova {

// Saves DIR/<name>.png when PARDOVA_SCREENSHOTS names a folder; returns the file written or
// empty text.
QString saveScreenshot(QWidget *window, const QString &name);

}  // namespace pardova
