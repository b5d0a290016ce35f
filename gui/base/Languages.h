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

// Qt's own texts (the OK and Cancel of message boxes, the file dialogs) in the language: Qt's
// translations of it are installed in place of those of the previous language. Without Qt's
// translation files (package qt6-translations-l10n) they stay English. True when installed.
bool UseQtTranslations(int languageId);

}  // namespace pardova
