// The language database at start-up: creation from the seed files, failures, the shipped seeds.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

#include "LanguageDb.h"
#include "QtPrinters.h"
#include "TextSource.h"
#include "UserPrompt.h"
#include "tests/support/TestSupport.h"

using namespace pardova;
using pardova::test::TempDir;
using pardova::test::writeFile;

namespace {

// The columns are ID, application, form, component, language, class and property lines. IDs 7 and
// 9 are not kept, and the null class stays NULL in the table.
const char kComponents[] = R"([
  [7, "Pardova", "LogonForm", "Ok_Bt", 1033, "QPushButton", "text:Login"],
  [9, "Pardova", "LogonForm", "LogonForm", 2052, null, "windowTitle:登录"]
])";
// A dialog row with the columns ID, application, form, number, language, title and message. The
// title is empty and the message has a CRLF inside.
const char kDialogs[] = R"([[3, "Pardova", "LogonForm", 0, 1033, "", "Wrong ID\r\nLog on"]])";

class CheckLanguageDbTest : public ::testing::Test {
protected:
    QString home() const { return QString::fromStdString(dir.path()); }
    QString db() const { return home() + QStringLiteral("/db/Language.db"); }
    // A null pointer leaves that seed file absent, which the missing-seed cases rely on.
    void seeds(const char *components, const char *dialogs) {
        if (components) writeFile(dir.file("db/Compnt.json"), components);
        if (dialogs) writeFile(dir.file("db/Dial.json"), dialogs);
    }
    // Names are lower-cased and sorted so that the comparison ignores letter case and the order in
    // which tables were created.
    QStringList tables() {
        LanguageConnection conn(db());
        QStringList names;
        for (const QString &t : conn.db().tables())
            names << t.toLower();
        names.sort();
        return names;
    }
    // Returns -1 when the table is missing or the query fails, so this stays distinct from an
    // empty table, which gives 0.
    int count(const QString &table) {
        LanguageConnection conn(db());
        QSqlQuery q(conn.db());
        if (!q.exec(QStringLiteral("SELECT count(*) FROM ") + table) || !q.next()) return -1;
        return q.value(0).toInt();
    }
    // The program folder given here does not exist, so seeds can only come from the home folder.
    bool check() { return CheckLanguageDb(home(), prompt, home() + QStringLiteral("/nowhere")); }

    TempDir dir;
    ScriptedPrompt prompt;
};

}  // namespace

TEST_F(CheckLanguageDbTest, AMissingDatabaseIsBuiltFromTheSeedFiles) {
    seeds(kComponents, kDialogs);
    ASSERT_TRUE(check());
    // A successful build shows no prompt at all.
    EXPECT_TRUE(prompt.shown().empty());
    LanguageConnection conn(db());
    QSqlQuery q(conn.db());
    ASSERT_TRUE(
        q.exec(QStringLiteral("SELECT ID, ComponentName, LanguageID, ComponentClass, ComponentProperty "
                              "FROM Component_Table ORDER BY ID")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);  // the table numbers its rows itself
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("Ok_Bt"));
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("text:Login"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);
    EXPECT_EQ(q.value(2).toInt(), 2052);
    // A null class in the seed is stored as NULL, not as an empty text.
    EXPECT_TRUE(q.value(3).isNull());
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("windowTitle:登录"));
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT Title, MessageStr FROM Dialog_Table")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QString());
    // The CRLF inside the message is stored unchanged.
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("Wrong ID\r\nLog on"));
}

TEST_F(CheckLanguageDbTest, AnExistingDatabaseIsLeftAlone) {
    seeds(kComponents, kDialogs);
    ASSERT_TRUE(check());
    {
        LanguageConnection conn(db());
        QSqlQuery q(conn.db());
        // All dialog rows are removed. If a later check rebuilt the database, the row would come
        // back, and the count of 0 at the end would fail.
        ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM Dialog_Table")));
    }
    EXPECT_TRUE(check());
    {
        // Also while another connection writes to it.
        LanguageConnection writer(db());
        QSqlQuery lock(writer.db());
        // The exclusive lock blocks other readers. A locked file must still pass the check and
        // must not be taken for a damaged one.
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        EXPECT_TRUE(check());
        // The rollback releases the lock before the writer's connection closes.
        lock.exec(QStringLiteral("ROLLBACK"));
    }
    EXPECT_TRUE(prompt.shown().empty());
    EXPECT_EQ(count(QStringLiteral("Dialog_Table")), 0);
    // No file was put aside, so nothing was ever treated as damaged.
    EXPECT_EQ(QDir(home() + QStringLiteral("/db")).entryList({QStringLiteral("Language.db.*")}, QDir::Files),
              QStringList());
}

// A file that cannot be read is put aside, never deleted, and the database is built anew. Each
// damaged file is kept, also several within one second.
TEST_F(CheckLanguageDbTest, AnUnreadableDatabaseIsBuiltAgainAndTheOldFileKept) {
    seeds(kComponents, kDialogs);
    ASSERT_TRUE(check());
    const std::string good = pardova::test::readFile(dir.file("db/Language.db"));
    // At least two 4096-byte pages are needed, because the cases below cut at page boundaries and
    // overwrite the second page.
    ASSERT_GE(good.size(), 8192u);
    struct Case {
        const char *what;
        std::string bytes;
        const char *reason;
    };
    // "cut at a page" keeps half the file, rounded down to whole pages; a 12288-byte file keeps
    // 4096 bytes and a 20480-byte file keeps 8192. "a page overwritten" keeps the length but fills
    // bytes 4096 to 8191 with 0xff.
    const Case cases[] = {
        {"0 bytes", std::string(), "empty"},
        {"text", std::string("[Language]\nnot a database\n"), "not a readable SQLite database"},
        {"cut at a page", good.substr(0, good.size() / 8192 * 4096), "not a readable SQLite database"},
        {"a page overwritten", good.substr(0, 4096) + std::string(4096, '\xff') + good.substr(8192), "damaged"},
    };
    const QDir folder(home() + QStringLiteral("/db"));
    QStringList kept;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        prompt.clear();
        // The previous case rebuilt a good database, so each case replaces a readable file with
        // its own bytes.
        writeFile(dir.file("db/Language.db"), c.bytes);
        ASSERT_TRUE(check());

        // A new damaged-* name is found by removing the names already kept. Exactly one must be
        // new even when the cases run within the same second.
        const QStringList now = folder.entryList({QStringLiteral("Language.db.damaged-*")}, QDir::Files);
        QStringList added = now;
        for (const QString &k : kept)
            added.removeAll(k);
        ASSERT_EQ(added.size(), 1) << now.join(u' ').toStdString();
        // The file put aside holds exactly the bytes that were written.
        EXPECT_EQ(pardova::test::readFile(folder.filePath(added[0]).toStdString()), c.bytes);
        kept = now;

        ASSERT_EQ(prompt.shown().size(), 1u);
        EXPECT_EQ(prompt.shown()[0].icon, UserPrompt::Icon::Warning);
        // The warning names the kept file and gives the reason for the case.
        EXPECT_TRUE(prompt.shown()[0].text.contains(added[0])) << prompt.shown()[0].text.toStdString();
        EXPECT_TRUE(prompt.shown()[0].text.contains(QString::fromUtf8(c.reason)))
            << prompt.shown()[0].text.toStdString();
        // The rebuild uses the seeds: two component rows and one dialog row.
        EXPECT_EQ(count(QStringLiteral("Component_Table")), 2);
        EXPECT_EQ(count(QStringLiteral("Dialog_Table")), 1);
    }
}

TEST_F(CheckLanguageDbTest, SeedFilesAreFoundBesideTheProgramWhenTheHomeHasNone) {
    TempDir program;
    writeFile(program.file("db/Compnt.json"), kComponents);
    writeFile(program.file("db/Dial.json"), kDialogs);
    // The home folder has no seeds, so both files must come from the program folder.
    ASSERT_TRUE(CheckLanguageDb(home(), prompt, QString::fromStdString(program.path())));
    EXPECT_EQ(count(QStringLiteral("Component_Table")), 2);
    EXPECT_EQ(count(QStringLiteral("Dialog_Table")), 1);
}

TEST_F(CheckLanguageDbTest, MissingOrDamagedSeedsAreReportedAndLeaveTheTablesMadeSoFar) {
    struct Case {
        const char *name;
        const char *components;  // nullptr: no file
        const char *dialogs;
        QStringList tables;  // afterwards
        // A part that the error text must contain.
        const char *errorPart;
    };
    const QStringList both = {QStringLiteral("component_table"), QStringLiteral("dialog_table")};
    const QStringList first = {QStringLiteral("component_table")};
    // The component table is made before its seed is read, so a failing component seed leaves only
    // that table. Rows and columns in the messages are counted from 1, so "x" at zero-based
    // position 3 is "column 4".
    const Case cases[] = {
        {"no component seed", nullptr, kDialogs, first, "Compnt.json"},
        {"no dialog seed", kComponents, nullptr, both, "Dial.json"},
        {"not JSON", "[[1, \"Pardova\"", kDialogs, first, "damaged"},
        {"not an array", "{\"rows\": []}", kDialogs, first, "array of rows"},
        {"short row", R"([[1, "Pardova", "LogonForm", "Ok_Bt", 1033, "QPushButton"]])", kDialogs, first,
         "row 1 has 6 columns"},
        {"text where a number belongs", kComponents, R"([[1, "Pardova", "LogonForm", "x", 1033, "", ""]])", both,
         "row 1 column 4 is not an integer"},
        {"null title", kComponents, R"([[1, "Pardova", "LogonForm", 0, 1033, null, ""]])", both,
         "row 1 column 6 is not a text"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty home, so a database from the previous case does not count
        // as existing.
        QDir(home()).removeRecursively();
        QDir().mkpath(home());
        prompt.clear();
        seeds(c.components, c.dialogs);
        EXPECT_FALSE(check());
        ASSERT_EQ(prompt.shown().size(), 1u);
        EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Info"));
        EXPECT_EQ(prompt.shown()[0].icon, UserPrompt::Icon::Error);
        EXPECT_TRUE(prompt.shown()[0].text.startsWith(QStringLiteral("Create language database error!\n")));
        EXPECT_TRUE(prompt.shown()[0].text.contains(QString::fromUtf8(c.errorPart)))
            << prompt.shown()[0].text.toStdString();
        // These two tables are removed so that only the text tables are compared.
        QStringList made = tables();
        made.removeAll(QStringLiteral("pardova_meta"));
        made.removeAll(QStringLiteral("sqlite_sequence"));
        EXPECT_EQ(made, c.tables);
        // A failing seed file adds no row at all.
        if (c.tables == both && QString::fromUtf8(c.name) != QStringLiteral("no dialog seed")) {
            EXPECT_EQ(count(QStringLiteral("Dialog_Table")), 0);
        }
        // The file stays, so the next start does not try again.
        EXPECT_TRUE(check());
    }
}

TEST(ShippedSeeds, BuildTheWholeDatabaseAndMatchTheTextFiles) {
    const QString bin = QString::fromStdString(pardova::test::binDir());
    ASSERT_FALSE(bin.isEmpty());
    TempDir home;
    ScriptedPrompt prompt;
    // The home folder is empty, so the database is built from the seeds shipped beside the
    // program.
    ASSERT_TRUE(CheckLanguageDb(QString::fromStdString(home.path()), prompt, bin));
    EXPECT_TRUE(prompt.shown().empty());

    // The generated files are those of the text files in the source tree.
    TextSource source;
    QString error;
    // Both text files are parsed into one source, English first. The seeds it generates must then
    // equal the shipped files byte for byte.
    for (const char *file : {PARDOVA_TEXT_DIR "/1033.txt", PARDOVA_TEXT_DIR "/2052.txt"})
        ASSERT_TRUE(source.parseFile(QString::fromUtf8(file), &error)) << error.toStdString();
    EXPECT_EQ(pardova::test::readFile(pardova::test::binDir() + "/db/Dial.json"), source.dialogSeed().toStdString());
    EXPECT_EQ(pardova::test::readFile(pardova::test::binDir() + "/db/Compnt.json"),
              source.componentSeed().toStdString());

    LanguageConnection conn(QString::fromStdString(home.file("db/Language.db")));
    QSqlQuery q(conn.db());
    // Both languages must reach Dialog_Table from the shipped seeds.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT DISTINCT LanguageID FROM Dialog_Table ORDER BY LanguageID")));
    QStringList langs;
    while (q.next())
        langs << q.value(0).toString();
    EXPECT_EQ(langs, QStringList({QStringLiteral("1033"), QStringLiteral("2052")}));
}

// CRLF, CR and LF each end one line. A final terminator adds no empty line, but an empty line
// between two terminators is kept. Empty text gives no lines, and "\n" alone gives one empty line.
TEST(MessageLines, LinesEndAtCrLfCrOrLf) {
    struct Case {
        const char *text;
        QStringList lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {QStringLiteral("a")}},
        {"a\r\nb\nc\rd", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}},
        {"a\r\n", {QStringLiteral("a")}},
        {"a\r\n\r\nb", {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {"\n", {QString()}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(splitMessageLines(QString::fromUtf8(c.text)), c.lines) << c.text;
}
