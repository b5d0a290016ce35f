// The translators' source of the shipped language data: one text file per language in
// translation/texts/, grouped by window. The build turns them into the seed files
// db/Compnt.json and db/Dial.json and into the message libraries Dll/<lang>/libMestral.so.
//
//   # a comment
//   language 1033                       which language the lines below belong to
//   [GuestLeave_Form]                   a window (its objectName)
//   message 1 = This is not a guest card.
//   title 2 = Check-out                 dialog title 2 of the window
//   message 4 = "  a text with blanks at either end  "
//   control Close_Bt QPushButton        the stored texts of one control (or of the window
//   | text:Close                         itself, under the window's name): the property lines
//   | toolTip:Closes the window          exactly as stored, each after "| "
//   [Mestral]                           the texts of the message library
//   unit 1 = Check-out
//
// A value in double quotes is taken without them, so it may begin or end with blanks.
#pragma once

#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <vector>

namespace pardova {

struct SourceControl {
    QString name;
    QString className;
    QStringList lines;
};

struct SourceWindow {
    QMap<int, QString> messages;
    QMap<int, QString> titles;
    std::vector<SourceControl> controls;
};

struct SourceLanguage {
    int languageId = 0;
    QMap<QString, SourceWindow> windows;  // by window name
    QMap<int, QString> units;             // message library texts
};

struct TextSource {
    QMap<int, SourceLanguage> languages;

    // Adds the lines of one file; false with an error naming the file and line.
    bool parse(const QString &text, const QString &fileName, QString *error);
    bool parseFile(const QString &path, QString *error);

    // The seed files' contents: rows with the tables' columns in order.
    QByteArray componentSeed() const;
    QByteArray dialogSeed() const;
};

// The rows of one language in a language database (for example texts captured in the
// program) in the form of a text file, so that they can become shipped texts.
bool readLanguageRows(QSqlDatabase &db, int languageId, SourceLanguage *out, QString *error);
QString formatLanguage(const SourceLanguage &language);

// The message list of a window as stored in MessageStr: lines 0 to the highest number, the
// ones not given empty, joined with CR LF.
QString messageListText(const QMap<int, QString> &messages);

}  // namespace pardova
