/*
 * Holds one process-wide FileChooser, which is the Qt file dialogs unless a test replaces it.
 */
#include "gui/base/FileChooser.h"

#include <QFileDialog>

namespace pardova {

namespace {

QString chooseWithDialog(QWidget *parent, bool save, const QString &caption, const QString &proposed,
                         const QString &filter) {
    if (save)
        return QFileDialog::getSaveFileName(parent, caption, proposed, filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    return QFileDialog::getOpenFileName(parent, caption, proposed, filter);
}

}  // namespace

FileChooser &fileChooser() {
    static FileChooser chooser = chooseWithDialog;
    return chooser;
}

void SetFileChooser(FileChooser chooser) {
    // An empty function falls back to the dialogs, so fileChooser() always holds a callable
    // chooser.
    fileChooser() = chooser ? std::move(chooser) : FileChooser(chooseWithDialog);
}

}  // namespace pardova
