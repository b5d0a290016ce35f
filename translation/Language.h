// The translation component that every window owns as Language1.
//
// When a window is created it sets the component's LanguageID and calls LoadLanguage: the
// stored texts of that window and language replace the built-in captions, tool tips, list
// items and column titles, and the window's message list is loaded. The window's code takes
// the texts of its message boxes and changing captions with GetMessageLine (message n of the
// window) and GetDialogTitle (dialog title n). SaveLanguage, the hidden capture, stores the
// window's current texts as the rows of a language.
//
// The reduced copy in the report library (built with PARDOVA_TRANSLATION_REDUCED) has the
// same creation, LoadLanguage, ApplyProperties and table creation, and nothing else.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

namespace pardova {

class LanguageConnection;
class UserPrompt;

// Where the components of the running program find their database and their language.
// The start-up fills it once the settings are known; tests fill it with their own folder.
struct LanguageEnvironment {
    QString databasePath;                  // empty: <folder of the executable>/db/Language.db
    QString settingsPath;                  // the settings file (capture access code)
    std::function<int()> languageId;       // the operator's language; empty: 1033
    std::function<bool()> settingsLoaded;  // settings read at start-up; empty: false
    UserPrompt *prompt = nullptr;          // message boxes of the components; empty: the windows'
};
void setLanguageEnvironment(const LanguageEnvironment &env);
const LanguageEnvironment &languageEnvironment();
QString currentLanguageDbPath();
int currentLanguageId();
bool currentSettingsLoaded();

// The program's version information. There is no resource in the file on this platform:
// the entries are compile-time constants.
class TFileVersion {
public:
    // "ProductName" gives "Pardova"; "ProductVersion" and "FileVersion" the build's version;
    // any other entry gives empty text.
    QString GetValue(const QString &entry) const;
    // Language and code page of the version information, "%.4x%.4x".
    QString GetTranslation() const;
};

class TLanguage : public QObject {
    Q_OBJECT
    Q_PROPERTY(int LanguageID READ LanguageID WRITE setLanguageID)
    Q_PROPERTY(QStringList Variable READ Variable)

public:
    // The owner is the window; the component is its child named "Language1". It opens its
    // own connection to the language database (creating the file with empty tables when it
    // is missing) for its whole life.
    explicit TLanguage(QWidget *owner, const QString &databasePath = currentLanguageDbPath());
    ~TLanguage() override;

    int LanguageID() const { return languageId_; }
    void setLanguageID(int id) { languageId_ = id; }
    const TFileVersion &AppVersion() const { return appVersion_; }
    QString AppName() const;
    // The window's message list, one message per entry.
    QStringList Variable() const { return variable_; }
    bool isOpen() const;

    // Applies the stored texts of the owner window and loads its message list.
    void LoadLanguage();
    static void ApplyProperties(QObject *target, const QStringList &lines);

    // A new, empty database at path, used as this component's database from now on.
    bool CreateLanguageDb(const QString &path);
    bool CreateComponentTable();
    bool CreateDialogTable();

#ifndef PARDOVA_TRANSLATION_REDUCED
    // Captures the owner window's texts as the rows of LanguageID. Rows already stored are
    // replaced only when the operator answers OK to "Language exist,rebuild?". True when the
    // rows were written.
    bool SaveLanguage(UserPrompt &prompt);
    bool SaveLanguage();
    // Line n (0 to 255) of the message list; empty text when there is no such line.
    QString GetMessageLine(int n) const;
    // Title of the dialog-table row with DialogID id; empty text when there is none.
    QString GetDialogTitle(int id) const;
    // The language IDs present in Component_Table, as decimal texts.
    QStringList GetLanguageList() const;

    // Called with every message number and dialog title a window asks for (checks over the
    // shipped texts use it); nothing by default.
    enum class TextKind { Message, DialogTitle };
    using TextRequestObserver = std::function<void(const QString &formName, TextKind kind, int number)>;
    static void setTextRequestObserver(TextRequestObserver observer);
#endif

private:
    QWidget *owner() const;
    QString formName() const;

    TFileVersion appVersion_;
    QStringList variable_;
    int languageId_ = 1033;
    std::unique_ptr<LanguageConnection> conn_;
};

}  // namespace pardova
