// The report window: hidden, it holds every text the reports print and the preview shows as
// one label each, so that the translation component gives them in the operator's language.
#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

namespace pardova {

class TLanguage;

class TPrintForm : public QWidget {
    Q_OBJECT

public:
    // The window with the stored texts of `language` in place of the built-in ones.
    explicit TPrintForm(int language, QWidget *parent = nullptr);

    // The label's text; empty for a name that is not a label of the window.
    QString text(const char *label) const;
    // Every label's text by label name.
    QHash<QString, QString> texts() const;

    TLanguage *const Language1;
};

}  // namespace pardova
