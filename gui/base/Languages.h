// The language numbers the program knows by name, and the locale each one shows dates, times
// and numbers in.
#pragma once

#include <QLocale>
#include <QString>

namespace pardova {

// The locale of a language number; an unknown number gives the system's locale.
QLocale LanguageLocale(int languageId);
// The language number of the system's locale (language and territory, else language), 1033
// when the program does not know it.
int SystemLanguageId();
// "Chinese (China)" for 2052; "Language n" for a number the program does not know.
QString LanguageIdName(int languageId);

// Qt in the language: its own texts (the OK and Cancel of message boxes, the file dialogs), with
// Qt's translations installed in place of those of the previous language (without Qt's
// translation files, package qt6-translations-l10n, they stay English), and the default locale,
// so that every date and time the program writes has the one format of the language. True when
// Qt's translations were installed.
bool UseQtTranslations(int languageId);

}  // namespace pardova
