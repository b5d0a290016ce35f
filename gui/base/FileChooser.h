// The file dialogs of the windows, in one place so that tests can put their own chooser in place
// of them: the file to save to (save = true) or to open, or empty text when the operator cancels.
// A save dialog does not ask about a file that exists: the caller does, in its own words.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace pardova {

using FileChooser = std::function<QString(QWidget *parent, bool save, const QString &caption, const QString &proposed,
                                          const QString &filter)>;

// The chooser in use: the file dialogs, unless a test set its own.
FileChooser &fileChooser();
// An empty chooser puts the file dialogs back.
void SetFileChooser(FileChooser chooser);

}  // namespace pardova
