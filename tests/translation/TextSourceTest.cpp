// The translators' text files and the seed rows made from them.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "LanguageDb.h"
#include "QtPrinters.h"
#include "TextSource.h"
#include "UserPrompt.h"
#include "tests/support/TestSupport.h"

using namespace pardova;

namespace {

// A document whose top level is not an array gives an empty array, so a size check fails instead
// of crashing.
QJsonArray rows(const QByteArray &json) {
    return QJsonDocument::fromJson(json).array();
}

}  // namespace

// "language" sets the language of the lines after it, and [name] sets the window. "|" lines are
// properties of the last control, and [Mestral] takes unit lines. Unquoted values are trimmed:
// message 1 loses its surrounding blanks, while the quotes keep the trailing space of message 3.
TEST(TextSource, WindowsMessagesTitlesAndControlsBecomeSeedRows) {
    const char *text = R"(# comment
language 1033
[GuestLeave_Form]
message 3 = "Rooms: "
message 1 =   Not a guest card.  
title 2 = With card
title 3 = Without card
control Room_Grid QTableView
| columns:QHeaderView
|    0:Room
| toolTip:Stays
[Mestral]
unit 2 = Rooms %s?
language 2052
[GuestLeave_Form]
message 0 = 零
)";
    TextSource source;
    QString error;
    ASSERT_TRUE(source.parse(QString::fromUtf8(text), QStringLiteral("t.txt"), &error)) << error.toStdString();
    // Unit texts are kept per language and unit number. They do not go into either seed.
    EXPECT_EQ(source.languages[1033].units[2], QStringLiteral("Rooms %s?"));

    const QJsonArray dialogs = rows(source.dialogSeed());
    // Two rows for the two 1033 titles and one for the 2052 window, which has no titles.
    ASSERT_EQ(dialogs.size(), 3);
    // One row per title, each with the whole list; lines not given are empty.
    const QString list = QStringLiteral("\r\nNot a guest card.\r\n\r\nRooms: ");
    // Columns: a running number from 1, AppName, FormName, DialogID, LanguageID, Title,
    // MessageStr.
    EXPECT_EQ(dialogs[0].toArray(), (QJsonArray{1, QStringLiteral("Pardova"), QStringLiteral("GuestLeave_Form"), 2,
                                                1033, QStringLiteral("With card"), list}));
    EXPECT_EQ(dialogs[1].toArray()[3].toInt(), 3);
    EXPECT_EQ(dialogs[1].toArray()[6].toString(), list);
    // Without titles: one row with DialogID 0.
    EXPECT_EQ(dialogs[2].toArray(), (QJsonArray{3, QStringLiteral("Pardova"), QStringLiteral("GuestLeave_Form"), 0,
                                                2052, QString(), QStringLiteral("零")}));

    const QJsonArray components = rows(source.componentSeed());
    ASSERT_EQ(components.size(), 1);
    // Property lines are joined by CRLF, with the "|" and one following space removed. "|
    // 0:Room" therefore keeps three spaces of indent.
    EXPECT_EQ(components[0].toArray(),
              (QJsonArray{1, QStringLiteral("Pardova"), QStringLiteral("GuestLeave_Form"), QStringLiteral("Room_Grid"),
                          1033, QStringLiteral("QTableView"),
                          QStringLiteral("columns:QHeaderView\r\n   0:Room\r\ntoolTip:Stays")}));
}

// Each malformed text must fail with an error that starts "file:line:" and points at the offending
// line.
TEST(TextSource, MistakesNameTheFileAndLine) {
    struct Case {
        const char *text;
        const char *error;
    };
    // The last case has 90 ideographs of 3 UTF-8 bytes each, so 270 bytes, over the 255-byte
    // limit. Message 256 lies outside 0 to 255.
    const Case cases[] = {
        {"[MainForm]\nmessage 1 = x\n", "t.txt:1: no \"language\" line"},
        {"language 1033\nmessage 1 = x\n", "t.txt:2: no [window]"},
        {"language 1033\n[MainForm]\nmessage 256 = x\n", "t.txt:3: message numbers run from 0 to 255"},
        {"language 1033\n[MainForm]\nmessage 1 = x\nmessage 1 = y\n", "t.txt:4: message 1 given twice"},
        {"language 1033\n[MainForm]\n| text:x\n", "t.txt:3: a property line outside a control"},
        {"language 1033\n[MainForm]\nunit 1 = x\n", "t.txt:3: \"unit\" lines belong to [Mestral]"},
        {"language 1033\n[MainForm]\nmesage 1 = x\n", "t.txt:3: cannot read this line"},
        {"language 1033\n[Mestral]\nunit 1 = "
         "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五"
         "六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十\n",
         "t.txt:3: a unit text holds at most 255 bytes"},
    };
    // A fresh TextSource per case, so no language or window carries over from one case to the
    // next.
    for (const Case &c : cases) {
        TextSource source;
        QString error;
        EXPECT_FALSE(source.parse(QString::fromUtf8(c.text), QStringLiteral("t.txt"), &error)) << c.text;
        // startsWith allows the message to go on after the expected text.
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.error))) << error.toStdString();
    }
}

// Covers quoted values, an indented list and a namespaced class name. Rows seeded from the text
// are read back for 2052 and formatted as text. Parsing that text must give byte-identical seeds.
TEST(TextSource, RowsOfADatabaseComeBackAsTheSameTextFile) {
    const char *text = R"(language 2052
[GuestLeave_Form]
message 1 = 此卡不是客人卡！
message 3 = " 客房："
title 2 = 有卡退房
title 3 = 无卡退房
control Close_Bt QPushButton
| text:关闭(&C)
| toolTip:"引号"
[RoomList_Form]
control RoomStatus_RadioGroup pardova::RadioGroup
| title:客房状态
| items:QStringList
|           0:所有空房
|           1:所有客房
)";
    TextSource source;
    QString error;
    ASSERT_TRUE(source.parse(QString::fromUtf8(text), QStringLiteral("t.txt"), &error)) << error.toStdString();
    pardova::test::TempDir home;
    pardova::test::writeFile(home.file("db/Compnt.json"), source.componentSeed().toStdString());
    pardova::test::writeFile(home.file("db/Dial.json"), source.dialogSeed().toStdString());
    ScriptedPrompt prompt;
    // The home folder is the one whose db/ holds the two seed files just written.
    ASSERT_TRUE(CheckLanguageDb(QString::fromStdString(home.path()), prompt));

    SourceLanguage exported;
    {
        LanguageConnection conn(QString::fromStdString(home.file("db/Language.db")));
        ASSERT_TRUE(readLanguageRows(conn.db(), 2052, &exported, &error)) << error.toStdString();
    }
    TextSource again;
    ASSERT_TRUE(again.parse(formatLanguage(exported), QStringLiteral("exported.txt"), &error)) << error.toStdString();
    EXPECT_EQ(again.componentSeed(), source.componentSeed());
    EXPECT_EQ(again.dialogSeed(), source.dialogSeed());
}
