/*
 * Builds one hidden plain-text label for each built-in report text, named after that text's label,
 * and then has the TLanguage component load the chosen language. After that, text() and texts()
 * read whatever the labels hold, looking only at the form's own direct child labels.
 */
#include "PrintForm.h"

#include <QLabel>
#include <QVBoxLayout>

#include "Language.h"
#include "ReportLayout.h"

namespace pardova {

TPrintForm::TPrintForm(int language, QWidget *parent) : QWidget(parent), Language1(new TLanguage(this)) {
    setObjectName(QStringLiteral("PrintForm"));
    auto *layout = new QVBoxLayout(this);
    for (const print::BuiltInText &t : print::builtInTexts()) {
        auto *label = new QLabel(QString::fromLatin1(t.text), this);
        label->setObjectName(QString::fromLatin1(t.label));
        // Plain text makes each text show exactly as written, never as rich text.
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
    }
    Language1->setLanguageID(language);
    Language1->LoadLanguage();
}

QString TPrintForm::text(const char *label) const {
    const QLabel *l = findChild<QLabel *>(QString::fromLatin1(label), Qt::FindDirectChildrenOnly);
    return l ? l->text() : QString();
}

QHash<QString, QString> TPrintForm::texts() const {
    QHash<QString, QString> out;
    for (const QLabel *l : findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        out.insert(l->objectName(), l->text());
    return out;
}

}  // namespace pardova
