/*
 * Maps the program's language numbers to Qt locales through a fixed table. It finds the number of
 * the system locale and names the numbers for display. When the language changes, it swaps Qt's
 * own translations and the default locale.
 */
#include "gui/base/Languages.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>
#include <vector>

namespace pardova {

namespace {

struct KnownLanguage {
    int id;
    QLocale::Language language;
    QLocale::Territory territory;
};
// Each lookup scans the table in order, and the first matching row wins.
const KnownLanguage kLanguages[] = {
    {1033, QLocale::English, QLocale::UnitedStates},  {2052, QLocale::Chinese, QLocale::China},
    {1028, QLocale::Chinese, QLocale::Taiwan},        {3076, QLocale::Chinese, QLocale::HongKong},
    {2057, QLocale::English, QLocale::UnitedKingdom}, {1031, QLocale::German, QLocale::Germany},
    {1036, QLocale::French, QLocale::France},         {1040, QLocale::Italian, QLocale::Italy},
    {1041, QLocale::Japanese, QLocale::Japan},        {1042, QLocale::Korean, QLocale::SouthKorea},
    {1049, QLocale::Russian, QLocale::Russia},        {3082, QLocale::Spanish, QLocale::Spain},
    {1046, QLocale::Portuguese, QLocale::Brazil},     {1054, QLocale::Thai, QLocale::Thailand},
    {1066, QLocale::Vietnamese, QLocale::Vietnam},    {1057, QLocale::Indonesian, QLocale::Indonesia},
};

}  // namespace

QLocale LanguageLocale(int languageId) {
    for (const KnownLanguage &l : kLanguages) {
        if (l.id == languageId) return QLocale(l.language, l.territory);
    }
    return QLocale::system();
}

int SystemLanguageId() {
    const QLocale system = QLocale::system();
    for (const KnownLanguage &l : kLanguages)
        if (l.language == system.language() && l.territory == system.territory()) return l.id;
    for (const KnownLanguage &l : kLanguages)
        if (l.language == system.language()) return l.id;
    return 1033;
}

bool UseQtTranslations(int languageId) {
    // The statics remember the last language. A repeated call changes nothing and returns the
    // earlier outcome, and -1 makes the first call always install.
    static int installedFor = -1;
    static std::vector<std::unique_ptr<QTranslator>> installed;
    if (languageId == installedFor) return !installed.empty();
    QLocale::setDefault(LanguageLocale(languageId));
    for (const auto &t : installed)
        QCoreApplication::removeTranslator(t.get());
    installed.clear();
    installedFor = languageId;
    const QLocale locale = LanguageLocale(languageId);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char *catalogue : {"qtbase"}) {
        auto translator = std::make_unique<QTranslator>();
        // A catalogue that fails to load is skipped, and Qt's texts then stay English.
        if (!translator->load(locale, QString::fromLatin1(catalogue), QStringLiteral("_"), folder)) continue;
        QCoreApplication::installTranslator(translator.get());
        installed.push_back(std::move(translator));
    }
    return !installed.empty();
}

QString LanguageIdName(int languageId) {
    for (const KnownLanguage &l : kLanguages) {
        if (l.id == languageId)
            return QLocale::languageToString(l.language) + QStringLiteral(" (") +
                   QLocale::territoryToString(l.territory) + QStringLiteral(")");
    }
    // A number without a row is shown as "Language n".
    return QStringLiteral("Language %1").arg(languageId);
}

}  // namespace pardova
