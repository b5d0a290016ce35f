// The language database: an SQLite file "db/Language.db" in the program folder with the two
// tables Component_Table (texts of controls) and Dialog_Table (message lists and titles).
//
// Component_Table: ID, AppName, FormName, ComponentName, LanguageID, ComponentClass,
//                  ComponentProperty (the property lines of one control or window).
// Dialog_Table:    ID, AppName, FormName, DialogID, LanguageID, Title, MessageStr (the window's
//                  message list, one message per line).
//
// At start-up CheckLanguageDb creates the file when it is missing or cannot be read (keeping
// the old file beside it) and fills both tables from the seed files "db/Compnt.json" and
// "db/Dial.json": JSON arrays of rows, each row an array with the table's columns in order (the
// ID of the file is not copied).
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace pardova {

class UserPrompt;

// AppName of every row: the product name of the program.
inline constexpr char16_t kProductName[] = u"Pardova";

inline QString languageDbRelativePath() {
    return QStringLiteral("db/Language.db");
}
inline QString componentSeedRelativePath() {
    return QStringLiteral("db/Compnt.json");
}
inline QString dialogSeedRelativePath() {
    return QStringLiteral("db/Dial.json");
}

// A private SQLite connection to one language database file, open from construction to
// destruction. Opening a path whose file does not exist creates an empty database there.
class LanguageConnection {
public:
    explicit LanguageConnection(const QString &path);
    ~LanguageConnection();
    LanguageConnection(const LanguageConnection &) = delete;
    LanguageConnection &operator=(const LanguageConnection &) = delete;

    bool isOpen() const { return db_.isOpen(); }
    QString openError() const { return openError_; }
    QSqlDatabase &db() { return db_; }

private:
    QString name_;
    QSqlDatabase db_;
    QString openError_;
};

// The tables as the component creates them in a new, empty file (CreateLanguageDb).
bool CreateComponentTable(QSqlDatabase &db, QString *error);
bool CreateDialogTable(QSqlDatabase &db, QString *error);

// The tables as the start-up creates them, each filled from its seed file.
bool BuildComponentTable(QSqlDatabase &db, const QString &seedPath, QString *error);
bool BuildDialogTable(QSqlDatabase &db, const QString &seedPath, QString *error);

// Why the file at `path` cannot be read as an SQLite database, as a phrase ("it is empty
// (0 bytes)", "it is damaged (…)"); empty when it can. The file is only read.
QString LanguageDbProblem(const QString &path);

// Start-up step: when "<home>/db/Language.db" does not exist, create it and fill it from the
// seed files "db/Compnt.json" and "db/Dial.json", looked up in the home folder first and then
// in seedFolder (the folder of the executable; empty: QCoreApplication::applicationDirPath()).
// An existing file that can be read is left alone. One that cannot (LanguageDbProblem: empty,
// not SQLite, damaged) is renamed "Language.db.damaged-<yyyyMMdd-hhmmss>" and the database is
// built anew; the operator is told so (caption "Info", warning icon).
// Failures are shown as "Create language database error!\n" followed by the error, caption
// "Info", error icon; the file then keeps the tables made before the failure (a failing
// component seed means no Dialog_Table). True when the file could be read or was built completely.
bool CheckLanguageDb(const QString &home, UserPrompt &prompt, const QString &seedFolder = {});

// Lines of a text as a message list: lines end at CR LF, CR or LF; a final line break does
// not start another line.
QStringList splitMessageLines(const QString &text);

}  // namespace pardova
