// The completeness check of the shipped texts.
//
// Every window registered with PARDOVA_CHECK_WINDOW is created in a program folder whose
// language database comes from the shipped text files:
//  - in English (1033) no caption, title, column title, list item or tool tip holds a Chinese
//    character;
//  - in Simplified Chinese (2052) every text that is Chinese in the window as built is still
//    Chinese (no English placeholder left where the window's caption is Chinese);
// and every message and dialog title that the windows use exists in both languages, with the
// same "%s" placeholders, as do the encoder's result messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QWidget>
#include <set>

#include "IniFile.h"
#include "Language.h"
#include "LanguageDb.h"
#include "PropertyLines.h"
#include "QtPrinters.h"
#include "TextSource.h"
#include "UserPrompt.h"
#include "gui/base/Screenshot.h"
#include "gui/base/WindowRegistry.h"
#include "tests/support/TestSupport.h"

using namespace pardova;

namespace {

// The messages (m) and dialog titles (t) each window's code asks for.
struct Required {
    // Window name, as compared with the window's object name; a Lookup puts it on its widget so
    // that the rows it loads are those of this window.
    const char *form;
    std::vector<int> messages;
    std::vector<int> titles;
};

// Both ends are included, so range(2, 26) gives 25 numbers and range(0, 0) gives just 0. When from
// is greater than to, the vector is empty.
std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

// For each window, the message numbers and dialog-title numbers that must exist in both languages.
// A window with two empty lists adds no text check, but its two Lookups are still built and
// loaded.
std::vector<Required> requiredTexts() {
    // LogonForm needs messages 0 and 1, then the column-title ranges added below. These are the
    // same ranges that the second test checks against column widths.
    std::vector<int> logon = {0, 1};
    std::vector<int> mainForm = range(2, 26);
    // MainForm needs 2 to 26 and also 40, so 0, 1 and 27 to 39 are not required.
    mainForm.push_back(40);
    // The ranges leave out 17, 27, 33 and 38. They must match the columns array further down,
    // which uses the same pairs.
    for (auto [from, to] : {std::pair{3, 16}, {18, 26}, {28, 32}, {34, 37}, {39, 41}})
        for (int i : range(from, to))
            logon.push_back(i);
    return {
        {"AboutForm", {}, {}},
        {"BuildingInfo_Form", range(0, 13), {}},
        {"CdForm", range(0, 8), {}},
        {"ChangePassword_Form", range(0, 2), {}},
        {"CheckCardForm", range(0, 3), {}},
        {"CheckGuestInRecord_Form", range(0, 1), {}},
        {"CommonDoor_Form", {}, {}},
        {"GroupCheckIn_Form", range(0, 7), {}},
        {"GroupInfo_Form", range(0, 13), {}},
        {"GuestChangeValidDate_Form", range(0, 19), {}},
        {"GuestLeave_Form", range(1, 12), {2, 3}},
        {"GuestQuickIn_Form", range(0, 3), {}},
        {"Lift_Form", {}, {}},
        {"LogonForm", logon, {}},
        {"MC_R_From", {0, 1, 13, 14}, {}},
        {"MainForm", mainForm, {}},
        {"MakeCard_Form", range(3, 12), {}},
        {"MakeInstallCard_Form", range(0, 12), {5, 6, 7}},
        {"OpenDoorRecord_Form", {0, 1, 2, 3, 4, 5, 6, 7, 13, 14}, {}},
        {"OperatorLog_Form", range(0, 17), {}},
        {"Operator_Form", range(0, 14), {}},
        {"PmsLink_Form", range(0, 9), {}},
        {"RoomInfo_Form", range(0, 14), {}},
        {"RoomList_Form", range(0, 4), {}},
        {"RoomType_Form", range(0, 13), {}},
        {"SetupWizard_Form", range(0, 31), {}},
        {"SystemInfo_Form", range(0, 15), {}},
        {"WelcomeForm", {}, {}},
        {"PrintForm", {}, {}},
    };
}

// Built once and shared. It matches one character from the CJK Symbols and Punctuation block, the
// CJK Unified Ideographs block or the Halfwidth and Fullwidth Forms block. So a full-width comma
// alone counts as Chinese, while kana and Latin letters do not.
const QRegularExpression &chinese() {
    static const QRegularExpression re(QStringLiteral("[\\x{3000}-\\x{303f}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    return re;
}

// Every stored text of a window by "component.property[index]".
QMap<QString, QString> textsOf(QWidget *window) {
    // Keys look like "Filter_CB.items[1]". QMap::insert replaces an equal key, so if two texts
    // share a key, the later one wins.
    QMap<QString, QString> out;
    auto add = [&](const QObject *o) {
        for (const ShownText &t : shownTexts(o))
            out.insert(QStringLiteral("%1.%2[%3]").arg(o->objectName(), t.property).arg(t.index), t.text);
    };
    // The window is added on its own because findChildren returns only descendants, not the object
    // itself.
    add(window);
    // The search is recursive. Objects without a name, and Qt's internal "qt_" children, are
    // skipped because their keys would not be stable from one window to the next.
    for (QObject *o : window->findChildren<QObject *>())
        if (!o->objectName().isEmpty() && !o->objectName().startsWith(QStringLiteral("qt_"))) add(o);
    return out;
}

// SkipEmptyParts means an empty list, or a trailing '|', gives no empty file name to parse.
QStringList split(const char *list) {
    return QString::fromUtf8(list).split(u'|', Qt::SkipEmptyParts);
}

// One text request seen by the observer. The std::tie ordering lets the std::set keep each (form,
// kind, number) once, however many windows ask for it.
struct Asked {
    QString form;
    TLanguage::TextKind kind;
    int number;
    bool operator<(const Asked &o) const { return std::tie(form, kind, number) < std::tie(o.form, o.kind, o.number); }
};

class Completeness : public ::testing::Test {
protected:
    // The order matters here. Language.db must be built from the seeds before each window setup
    // runs, and the environment must be installed before any window is opened.
    void SetUp() override {
        home = QString::fromStdString(dir.path());
        TextSource source;
        QString error;
        // A failed parse is a fatal assertion, so SetUp returns at once and the test body does not
        // run.
        for (const QString &file : split(PARDOVA_SHIPPED_TEXTS) + split(PARDOVA_EXTRA_TEXTS))
            ASSERT_TRUE(source.parseFile(file, &error)) << error.toStdString();
        // The seeds go into the home's db folder, which is where CheckLanguageDb reads them to
        // build db/Language.db.
        pardova::test::writeFile(dir.file("db/Compnt.json"), source.componentSeed().toStdString());
        pardova::test::writeFile(dir.file("db/Dial.json"), source.dialogSeed().toStdString());
        ASSERT_TRUE(CheckLanguageDb(home, prompt));
        // Each registered setup receives the home folder before any window is created.
        for (const auto &setup : WindowRegistry::setups())
            setup(home);

        LanguageEnvironment env;
        env.databasePath = home + QStringLiteral("/db/Language.db");
        env.settingsPath = home + QStringLiteral("/Pardova.ini");
        // These lambdas capture this, so they read the fields at the moment a window asks. open()
        // sets those fields just before it creates the window.
        env.languageId = [this] { return language; };
        env.settingsLoaded = [this] { return settingsLoaded; };
        env.prompt = &prompt;
        setLanguageEnvironment(env);
        // Every message or dialog-title request made while windows are created is recorded here.
        // The first test then looks each one up in both languages.
        TLanguage::setTextRequestObserver([this](const QString &form, TLanguage::TextKind kind, int n) {
            asked.insert({form, kind, n});
        });
    }
    // Both hooks capture this, so they are reset here; otherwise they would refer to a destroyed
    // fixture in the next test.
    void TearDown() override {
        TLanguage::setTextRequestObserver({});
        setLanguageEnvironment({});
    }

    // The window's texts in one language; saves a picture of it when asked to.
    QMap<QString, QString> open(const CheckedWindow &w, int lang, bool loaded, const QString &picture) {
        // These must be set before create(), because the environment lambdas read them while the
        // window is being built.
        language = lang;
        settingsLoaded = loaded;
        QPointer<QWidget> window = w.create();
        // A null window gives an empty map. For the built-in pass, that fails the ASSERT in the
        // first test.
        if (!window) return {};
        window->show();
        // Waits until the window is exposed, so that the screenshot and the texts reflect a shown
        // window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        if (!picture.isEmpty()) saveScreenshot(window, picture);
        auto texts = textsOf(window);
        // The delete goes through the QPointer. If the window has already been destroyed, the
        // pointer is null and the delete does nothing.
        delete window;
        return texts;
    }

    // The message list and a dialog title of a window in one language, as the window gets them.
    struct Lookup : QWidget {
        // The form name is set on the widget before the TLanguage child is created and loaded. The
        // messages and titles therefore come from that window's rows in lang.
        Lookup(const QString &form, int lang) {
            setObjectName(form);
            language = new TLanguage(this);
            language->setLanguageID(lang);
            language->LoadLanguage();
        }
        // Its Qt parent is the Lookup widget, so it is destroyed together with the Lookup.
        TLanguage *language;
    };

    pardova::test::TempDir dir;
    QString home;
    // By default the fixture uses English with the settings reported as loaded. open() overrides
    // both for each pass.
    int language = 1033;
    bool settingsLoaded = true;
    ScriptedPrompt prompt;
    std::set<Asked> asked;
};

// A language choice names each language in that language, so that whoever reads it finds
// their own whatever the window's language is.
bool namesLanguagesInTheirOwn(const QString &form, const QString &text) {
    // Only the item texts of SetupWizard's Language_CB are exempt; every other English text must
    // be free of Chinese.
    return form == QLatin1String("SetupWizard_Form") && text.startsWith(QLatin1String("Language_CB.items["));
}

}  // namespace

TEST_F(Completeness, EveryWindowIsEnglishIn1033AndKeepsItsChineseCaptionsIn2052) {
    ASSERT_FALSE(WindowRegistry::windows().empty());
    for (const CheckedWindow &w : WindowRegistry::windows()) {
        SCOPED_TRACE(w.formName.toStdString());
        // This is the reference pass: Chinese with the settings reported as not loaded, so the
        // texts are the window as built. No picture is saved for it.
        const auto builtIn = open(w, 2052, false, QString());
        // The pictures are named after the window and the language, for example "LogonForm-1033".
        const auto english = open(w, 1033, true, w.formName + QStringLiteral("-1033"));
        const auto chineseTexts = open(w, 2052, true, w.formName + QStringLiteral("-2052"));
        ASSERT_FALSE(builtIn.isEmpty());
        // Any Chinese character in any English text fails, except for a language choice that names
        // each language in its own script.
        for (auto it = english.begin(); it != english.end(); ++it)
            EXPECT_FALSE(it.value().contains(chinese()) && !namesLanguagesInTheirOwn(w.formName, it.key()))
                << "1033 " << it.key().toStdString() << " = " << it.value().toStdString();
        for (auto it = builtIn.begin(); it != builtIn.end(); ++it) {
            // Only texts that were Chinese as built are checked. A key missing in the 2052 pass
            // gives an empty string from value(), which fails.
            if (!it.value().contains(chinese())) continue;
            EXPECT_TRUE(chineseTexts.value(it.key()).contains(chinese()))
                << "2052 " << it.key().toStdString() << " = " << chineseTexts.value(it.key()).toStdString()
                << " (built in: " << it.value().toStdString() << ")";
        }
    }
    // What the windows asked for while they were created must exist too.
    for (const Asked &a : asked) {
        // Every recorded request is checked in both languages, including numbers that
        // requiredTexts does not list.
        for (int lang : {1033, 2052}) {
            Lookup l(a.form, lang);
            // The kind decides which getter is used; a number outside the loaded list comes back
            // empty and fails.
            const QString text = a.kind == TLanguage::TextKind::Message ? l.language->GetMessageLine(a.number)
                                                                        : l.language->GetDialogTitle(a.number);
            EXPECT_FALSE(text.isEmpty()) << a.form.toStdString()
                                         << (a.kind == TLanguage::TextKind::Message ? " message " : " title ")
                                         << a.number << " in " << lang;
        }
    }
}

TEST_F(Completeness, EveryMessageAndTitleTheWindowsUseExistsInBothLanguages) {
    // Only the literal "%s" is counted, so "Room %s of %s" counts 2 and other printf forms are not
    // compared.
    static const QRegularExpression placeholder(QStringLiteral("%s"));
    for (const Required &r : requiredTexts()) {
        const QString form = QString::fromUtf8(r.form);
        SCOPED_TRACE(r.form);
        // Both languages are loaded once per window and then used for all of that window's
        // numbers.
        Lookup en(form, 1033), zh(form, 2052);
        for (int n : r.messages) {
            const QString e = en.language->GetMessageLine(n), z = zh.language->GetMessageLine(n);
            EXPECT_FALSE(e.isEmpty()) << "message " << n << " in 1033";
            EXPECT_FALSE(z.isEmpty()) << "message " << n << " in 2052";
            EXPECT_FALSE(e.contains(chinese())) << "message " << n << ": " << e.toStdString();
            // A Chinese line may also be blank, or the same as the English line, for a text that
            // has no translation of its own.
            EXPECT_TRUE(z.contains(chinese()) || z.trimmed().isEmpty() || z == e)
                << "message " << n << " in 2052 is not Chinese: " << z.toStdString();
            // Equal placeholder counts let the same arguments be formatted into either language.
            EXPECT_EQ(e.count(placeholder), z.count(placeholder)) << "message " << n;
        }
        for (int n : r.titles) {
            EXPECT_FALSE(en.language->GetDialogTitle(n).isEmpty()) << "title " << n << " in 1033";
            // A 2052 dialog title must contain Chinese, with no blank or same-as-English
            // exception.
            EXPECT_TRUE(zh.language->GetDialogTitle(n).contains(chinese())) << "title " << n << " in 2052";
        }
    }
    // The titles the logon window writes into the lock database fit their columns, and the
    // card-type titles differ from each other (unique index).
    struct Column {
        // Message numbers from one to the other, inclusive, and the largest length allowed,
        // counted in QString (UTF-16) units.
        int from, to, width;
    };
    const Column columns[] = {{3, 16, 20}, {18, 26, 50}, {28, 32, 20}, {34, 37, 30}, {39, 41, 20}};
    for (int lang : {1033, 2052}) {
        Lookup logon(QStringLiteral("LogonForm"), lang);
        QSet<QString> cardTypes;
        // Messages 3 to 16 are 14 numbers, so a set size of 14 means no two card-type titles are
        // equal. Two empty titles would also collapse into one.
        for (int n : range(3, 16))
            cardTypes.insert(logon.language->GetMessageLine(n));
        EXPECT_EQ(cardTypes.size(), 14) << lang;
        for (const Column &c : columns)
            for (int n : range(c.from, c.to))
                EXPECT_LE(logon.language->GetMessageLine(n).size(), c.width)
                    << "LogonForm message " << n << " in " << lang;
    }
}

TEST_F(Completeness, EveryEncoderResultHasAMessageInBothLanguages) {
    // Each key must have a value in both the "1033" section and the "2052" section of the
    // encoder's message file.
    const std::string file = pardova::test::binDir() + "/db/EncodeMsg.ini";
    IniFile ini(file);
    ASSERT_TRUE(ini.exists()) << file;
    const char *keys[] = {"rlCaption",          "rlOK",
                          "rlCardPlace",        "rlMakeCardMachineConn",
                          "rlCardUseForSys",    "rlCardTypeError",
                          "rlReadWriteError",   "rlComProtOpenError",
                          "rlDataCardReadOver", "rlParameterInvalid",
                          "rlNonSupportDoing",  "rlOtherError",
                          "rlPortUseingError",  "rlCorrespondenceError",
                          "rlCardNotEmpty",     "rlPassError",
                          "rlOperationFailure", "rlUnKnown"};
    for (const char *key : keys) {
        const QString en = QString::fromStdString(ini.readString("1033", key));
        const QString zh = QString::fromStdString(ini.readString("2052", key));
        EXPECT_FALSE(en.isEmpty()) << key;
        EXPECT_FALSE(en.contains(chinese())) << key;
        // Every Chinese encoder message must contain Chinese; unlike the window messages, there is
        // no blank or same-as-English exception.
        EXPECT_TRUE(zh.contains(chinese())) << key;
    }
}
