// The operator log window, offscreen, on both databases: the last week at opening, the filters,
// the actions by their names in the operator's language, the CSV export through a scripted file
// chooser, the printed report, a failing database, and pictures in English and Chinese.
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QSqlQuery>
#include <QTableView>

#include "Print.h"
#include "app/core/OperatorLog.h"
#include "gui/base/FileChooser.h"
#include "gui/operators/OperatorLogForm.h"
#include "tests/support/MasterDataFixture.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// Fixture for the log window on one backend at a time. SetUp fills operator_log with rows at
// chosen moments. The static helpers read back what the grid and the boxes show. TearDown clears
// the global file chooser and report language that the tests set.
class OperatorLogWindow : public MasterDataWindows {
protected:
    // Five rows are written through the program's own logging and a sixth is inserted directly.
    // The window opens on day -7 to today, so the backup on day -8 falls outside it. That leaves
    // five rows shown at opening: Logon, Check-in, Check-out, Master data and door_opened.
    void SetUp() override {
        MasterDataWindows::SetUp();
        // A skipped or failed base set-up leaves no database and no folder to work with, so
        // nothing further may run.
        if (IsSkipped() || HasFatalFailure()) return;
        // The report library reads its texts where the program's start-up points it.
        PrintSetLanguageDatabase(QFile::encodeName(folder->path(QStringLiteral("db/Language.db"))).constData());
        struct Entry {
            const char *operatorId;
            LogAction action;
            int room;
            const char *cardNo;
            QString detail;
            // Room 0 and an empty card number are stored for actions that concern no room; the
            // list shows both as empty cells.
            QDateTime time;
        };
        // The moments sit on the edges of the opening week: the first moment of day -7, the last
        // millisecond of day -1, and day -8 just before the week. The details carry a comma,
        // quotes and a leading equals sign, which the CSV export has to guard.
        const Entry entries[] = {
            {"SYSTEM", LogAction::Logon, 0, "", {}, QDateTime(today.addDays(-7), QTime(0, 0))},
            {"Anna", LogAction::CheckIn, 305, "0A1B2C3D", QStringLiteral("王小明, 2 nights"),
             QDateTime(today.addDays(-2), QTime(14, 5))},
            {"anna", LogAction::CheckOut, 305, "0A1B2C3D", QStringLiteral("He said \"bye\""),
             QDateTime(today.addDays(-1), QTime(23, 59, 59, 999))},
            {"Bo", LogAction::MasterData, 0, "", QStringLiteral("=HYPERLINK(\"http://x\",\"y\")"),
             QDateTime(today, QTime(8, 30))},
            {"Bo", LogAction::Backup, 0, "", QStringLiteral("too old"), QDateTime(today.addDays(-8), QTime(23, 59))},
        };
        for (const Entry &e : entries) {
            LogOperatorActionAs(QString::fromLatin1(e.operatorId), e.action, e.room, QString::fromLatin1(e.cardNo),
                                e.detail);
            // max(ID) names the row just written only because this runs straight after that write,
            // before the next entry adds a row with a higher ID.
            exec(QStringLiteral("update operator_log set logtime = ? where ID = (select max(ID) from operator_log)"),
                 {e.time});
        }
        // An action a later version of the program writes.
        exec(QStringLiteral("insert into operator_log (logtime, operatorid, host, action) values (?, ?, ?, ?)"),
             {QDateTime(today, QTime(9, 0)), QStringLiteral("pms"), QStringLiteral("desk-2"),
              QStringLiteral("door_opened")});
    }
    // The chooser set in the export test captures that test's locals by reference. It is replaced
    // with an empty one here so that nothing calls it after those locals are gone.
    void TearDown() override {
        SetFileChooser({});
        PrintSetLanguageDatabase(nullptr);
        MasterDataWindows::TearDown();
    }

    // Reads each cell's display text through the grid's model, so checks compare what the operator
    // sees, formatted and translated, rather than the stored values.
    static QList<QStringList> shownRows(QWidget *w) {
        const QAbstractItemModel *m = child<QTableView>(w, "Log_Grid")->model();
        QList<QStringList> rows;
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < m->columnCount(); ++c)
                row << m->index(r, c).data().toString();
            rows << row;
        }
        return rows;
    }
    // QStringList::value gives an empty text for a column the row lacks instead of reading past
    // its end.
    static QStringList column(QWidget *w, int c) {
        QStringList out;
        for (const QStringList &row : shownRows(w))
            out << row.value(c);
        return out;
    }
    static QStringList items(QWidget *w, const char *box) {
        auto *b = child<QComboBox>(w, box);
        QStringList out;
        for (int i = 0; i < b->count(); ++i)
            out << b->itemText(i);
        return out;
    }
    // Selects an item by its text, so the cases can name operators and actions as the box shows
    // them.
    static void choose(QWidget *w, const char *box, const QString &text) {
        auto *b = child<QComboBox>(w, box);
        const int i = b->findText(text, Qt::MatchFixedString);  // letter case aside
        ASSERT_GE(i, 0) << text.toStdString();
        b->setCurrentIndex(i);
    }
    QString file(const QString &name) const { return folder->path(name); }
    // A file that cannot be opened reads as empty, and an empty result never equals an expected
    // file, which starts with its byte-order mark.
    static QByteArray contents(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Read once when the fixture is built; the rows written in SetUp and every expectation take
    // their days from this one date.
    const QDate today = QDate::currentDate();
};

TEST_P(OperatorLogWindow, ItOpensOnTheLastWeekWithTheActionsByName) {
    auto *w = shown(new TOperatorLog_Form);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Operator log"));
    EXPECT_EQ(child<QDateEdit>(w, "From_DTP")->date(), today.addDays(-7));
    EXPECT_EQ(child<QDateEdit>(w, "To_DTP")->date(), today);
    const QList<QStringList> rows = shownRows(w);
    // Six rows are stored; the backup on day -8 is the one left out of the opening range.
    ASSERT_EQ(rows.size(), 5);
    // Rows written through the program carry this desk's host name; only the inserted row carries
    // desk-2.
    const QString host = DeskHostName();
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(rows[0], (QStringList{ShownDateTime(QDateTime(today.addDays(-7), QTime(0, 0)), english), "SYSTEM", host,
                                    "Logon", "", "", ""}));
    EXPECT_EQ(rows[1], (QStringList{ShownDateTime(QDateTime(today.addDays(-2), QTime(14, 5)), english), "Anna", host,
                                    "Check-in", "305", "0A1B2C3D", QStringLiteral("王小明, 2 nights")}));
    // The column is in time order: today at 8:30 comes before today at 9:00. So the unknown code
    // door_opened comes last, shown as stored because the program has no name for it.
    EXPECT_EQ(column(w, 3), (QStringList{"Logon", "Check-in", "Check-out", "Master data", "door_opened"}));
    EXPECT_EQ(rows[4][1], QStringLiteral("pms"));
    EXPECT_EQ(child<QLabel>(w, "Count_Label")->text(), QStringLiteral("Rows: 5"));
    EXPECT_EQ(child<QTableView>(w, "Log_Grid")->model()->headerData(2, Qt::Horizontal).toString(),
              QStringLiteral("Desk"));

    // The boxes: all first, then each operator once and every action by its name.
    const QStringList operators = items(w, "Operator_CB");
    // Five items: (all), one entry for the operator stored in two letter cases, then Bo, pms and
    // SYSTEM.
    ASSERT_EQ(operators.size(), 5);
    EXPECT_EQ(operators[0], QStringLiteral("(all)"));
    // Which of the two spellings the box keeps is not fixed between the databases, so only its
    // lower-case form is compared.
    EXPECT_EQ(operators[1].toLower(), QStringLiteral("anna"));
    EXPECT_EQ(operators.mid(2), (QStringList{"Bo", "pms", "SYSTEM"}));
    // The action box lists every action the program knows, including those no row uses. The
    // unknown stored code is not among them.
    EXPECT_EQ(items(w, "Action_CB"),
              (QStringList{"(all)", "Logon", "Logoff", "Logon failed", "Check-in", "Check-out", "Card cancelled",
                           "Staff card", "Master data", "Settings", "Backup", "Restore", "PMS request"}));
    EXPECT_TRUE(prompt.shown().empty()) << lastMessage().toStdString();

    // In Chinese the same rows carry the Chinese names; a code the program does not know stays.
    LockSystemInfo.LanguageID = 2052;
    // The language is global state read when a window is built. This second window, made after the
    // change, shows Chinese texts for the same stored rows.
    auto *zh = shown(new TOperatorLog_Form);
    EXPECT_EQ(zh->windowTitle(), QStringLiteral("操作日志"));
    EXPECT_EQ(column(zh, 3), (QStringList{"登录", "入住登记", "宾客退房", "基础资料", "door_opened"}));
    EXPECT_EQ(items(zh, "Action_CB").value(0), QStringLiteral("（全部）"));
    EXPECT_EQ(child<QLabel>(zh, "Count_Label")->text(), QStringLiteral("记录数：5"));
}

TEST_P(OperatorLogWindow, QueryFollowsTheDaysTheOperatorAndTheAction) {
    auto *w = shown(new TOperatorLog_Form);
    struct Case {
        const char *what;
        int first, last;
        const char *operatorId;  // nullptr: all
        const char *action;      // nullptr: all
        QStringList actions;
    };
    const Case cases[] = {
        {"yesterday holds its last moment", -1, -1, nullptr, nullptr, {"Check-out"}},
        {"the week before", -8, -8, nullptr, nullptr, {"Backup"}},
        {"an operator: its rows in either letter case", -7, 0, "ANNA", nullptr, {"Check-in", "Check-out"}},
        {"an action", -30, 0, nullptr, "Backup", {"Backup"}},
        {"operator and action", -30, 0, "Bo", "Master data", {"Master data"}},
        {"a start after the end", 0, -1, nullptr, nullptr, {}},
    };
    // Each case sets both dates and both boxes before querying, so no choice from the case before
    // carries over. For example, a start of today and an end of yesterday finds nothing, and the
    // count reads "Rows: 0".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        child<QDateEdit>(w, "From_DTP")->setDate(today.addDays(c.first));
        child<QDateEdit>(w, "To_DTP")->setDate(today.addDays(c.last));
        child<QComboBox>(w, "Operator_CB")->setCurrentIndex(0);
        child<QComboBox>(w, "Action_CB")->setCurrentIndex(0);
        if (c.operatorId) choose(w, "Operator_CB", QString::fromLatin1(c.operatorId));
        if (c.action) choose(w, "Action_CB", QString::fromLatin1(c.action));
        // The grid and the count are checked after each Query click, which reads the log with the
        // dates and boxes as they were just set.
        click(w, "Query_Bt");
        EXPECT_EQ(column(w, 3), c.actions);
        EXPECT_EQ(child<QLabel>(w, "Count_Label")->text(), QStringLiteral("Rows: %1").arg(c.actions.size()));
    }
    EXPECT_TRUE(prompt.shown().empty()) << lastMessage().toStdString();
}

// The export writes the rows shown, as a spreadsheet opens them: a byte-order mark, the list's
// titles, the times with their seconds, quotes where a field needs them, formulas made text.
TEST_P(OperatorLogWindow, ExportCsvWritesTheRowsShownForASpreadsheet) {
    auto *w = shown(new TOperatorLog_Form);
    // Only the start moves and the end stays today. So the four rows from day -2 on are shown:
    // Check-in, Check-out, Master data and door_opened.
    child<QDateEdit>(w, "From_DTP")->setDate(today.addDays(-2));
    click(w, "Query_Bt");
    ASSERT_EQ(shownRows(w).size(), 4);

    struct Chosen {
        QString caption, proposed, filter;
    } chosen;
    // The answer has no suffix; the export adds .csv, which is why the file checked afterwards is
    // week.csv.
    QString answer = file(QStringLiteral("week"));  // without its suffix
    // The lambda captures answer by reference, so each later assignment to answer changes what the
    // next export is told.
    SetFileChooser([&](QWidget *, bool save, const QString &caption, const QString &proposed, const QString &filter) {
        EXPECT_TRUE(save);
        chosen = {caption, proposed, filter};
        return answer;
    });
    click(w, "ExportCsv_Bt");
    EXPECT_EQ(chosen.caption, QStringLiteral("Export CSV"));
    // The proposed name carries the From and To days as yyyyMMdd, in that order.
    EXPECT_EQ(QFileInfo(chosen.proposed).fileName(), QStringLiteral("operator-log-%1-%2.csv")
                                                         .arg(today.addDays(-2).toString(QStringLiteral("yyyyMMdd")),
                                                              today.toString(QStringLiteral("yyyyMMdd"))));
    EXPECT_EQ(chosen.filter, QStringLiteral("CSV files (*.csv)"));
    const QString path = file(QStringLiteral("week.csv"));
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text,
              QStringLiteral("The log was exported to %1.").arg(QDir::toNativeSeparators(path)));

    const QString host = DeskHostName();
    // The export writes seconds and drops milliseconds: the check-out at 23:59:59.999 appears as
    // 23:59:59.
    auto time = [&](int day, QTime t) { return QDateTime(today.addDays(day), t).toString("yyyy-MM-dd HH:mm:ss"); };
    // The detail with a comma is quoted, and its inner quotes are doubled. The formula first gets
    // an apostrophe and is then quoted for its quotes and commas. The row with the unknown action
    // has empty room, card and detail fields, which leaves three trailing commas.
    const QByteArray expected =
        QByteArray("\xEF\xBB\xBF") + "Time,Operator,Desk,Action,Room,Card no.,Detail\r\n" +
        (time(-2, QTime(14, 5)) + ",Anna," + host + ",Check-in,305,0A1B2C3D,\"王小明, 2 nights\"\r\n" +
         time(-1, QTime(23, 59, 59)) + ",anna," + host + ",Check-out,305,0A1B2C3D,\"He said \"\"bye\"\"\"\r\n" +
         time(0, QTime(8, 30)) + ",Bo," + host + ",Master data,,,\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"\r\n" +
         time(0, QTime(9, 0)) + ",pms,desk-2,door_opened,,,\r\n")
            .toUtf8();
    EXPECT_EQ(contents(path), expected);

    // The file exists: the operator is asked; Cancel leaves it, OK replaces it.
    child<QComboBox>(w, "Action_CB")->setCurrentIndex(child<QComboBox>(w, "Action_CB")->findText("Check-in"));
    // With the action filter on Check-in the grid holds one row, so a written file would differ
    // from the four-row file already there.
    click(w, "Query_Bt");
    answer = path;
    prompt.clear();
    // Cancel answers the replace question, so the file keeps the four rows of the first export.
    prompt.answerOkCancel(false);
    click(w, "ExportCsv_Bt");
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text,
              QStringLiteral("The file %1 exists already. Replace it?").arg(QDir::toNativeSeparators(path)));
    EXPECT_EQ(contents(path), expected);
    prompt.clear();
    prompt.answerOkCancel(true);
    click(w, "ExportCsv_Bt");
    // Two line ends mean the header plus the single Check-in row the filter leaves.
    EXPECT_EQ(QString::fromUtf8(contents(path)).count(QStringLiteral("\r\n")), 2);

    // A folder that does not exist: the operator is told which file and why; a cancelled chooser
    // does nothing.
    answer = file(QStringLiteral("missing/log.csv"));
    // The folder does not exist, so the write fails. The error message names the file as chosen,
    // in native separators, followed by the reason.
    prompt.clear();
    click(w, "ExportCsv_Bt");
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].icon, UserPrompt::Icon::Error);
    EXPECT_TRUE(prompt.shown()[0].text.startsWith(
        QStringLiteral("The file %1 could not be written: ").arg(QDir::toNativeSeparators(answer))))
        << prompt.shown()[0].text.toStdString();
    // An empty answer stands for a cancelled chooser: no file is written and no message is shown.
    answer.clear();
    prompt.clear();
    click(w, "ExportCsv_Bt");
    EXPECT_TRUE(prompt.shown().empty());
}

// Print previews the operator log report of the rows shown; the same list written as a PDF.
TEST_P(OperatorLogWindow, PrintShowsTheOperatorLogReport) {
    // Each language gets its own window, built after the language is set and deleted at the end of
    // the pass.
    for (int language : {1033, 2052}) {
        SCOPED_TRACE(language);
        LockSystemInfo.LanguageID = language;
        auto *w = shown(new TOperatorLog_Form);
        QString title;
        int pages = 0;
        // Registered before the click that opens the modal preview. The handler reads the title
        // and page count, then closes the preview so the click returns.
        onModal("PrintPreview", [&](QWidget *preview) {
            title = preview->windowTitle();
            if (auto *p = preview->findChild<QPrintPreviewWidget *>()) pages = p->pageCount();
            saveScreenshot(preview, QStringLiteral("PrintPreview-OperatorLog-%1").arg(language));
            preview->close();
        });
        click(w, "Print_Bt");
        EXPECT_EQ(title, language == 1033 ? QStringLiteral("Operator log") : QStringLiteral("操作日志"));
        // The five rows shown fit on one page.
        EXPECT_EQ(pages, 1);

        const QString pdf = file(QStringLiteral("log-%1.pdf").arg(language));
        QString error;
        // The PDF is made from the grid's model, that is, from the rows shown. A result below 1 is
        // a failure, with the reason left in error.
        EXPECT_GE(print::WriteReportPdf(*child<QTableView>(w, "Log_Grid")->model(), print::OperatorLogReport, language,
                                        pdf, &error),
                  1)
            << error.toStdString();
        delete w;
    }
}

// A database that fails: the operator is told in the window's words, once, and the list keeps
// what it showed.
TEST_P(OperatorLogWindow, ADatabaseFailureIsShownToTheOperator) {
    auto *w = shown(new TOperatorLog_Form);
    ASSERT_EQ(shownRows(w).size(), 5);
    QSqlQuery drop(dm->conn());  // (a statement without values: not prepared, as the server wants)
    ASSERT_TRUE(drop.exec(QStringLiteral("drop table operator_log")));
    // The query fails on the dropped table. One error prompt appears, captioned with the window's
    // title, and the grid keeps the five rows it had.
    click(w, "Query_Bt");
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Operator log"));
    EXPECT_EQ(prompt.shown()[0].icon, UserPrompt::Icon::Error);
    EXPECT_EQ(shownRows(w).size(), 5);

    prompt.clear();
    // A window opened while the table is gone reports the failure once while opening and shows an
    // empty list.
    auto *again = shown(new TOperatorLog_Form);
    EXPECT_EQ(prompt.shown().size(), 1u);
    EXPECT_TRUE(shownRows(again).isEmpty());
}

TEST_P(OperatorLogWindow, Pictures) {
    // Pictures are taken only when the environment variable asks for them.
    if (qEnvironmentVariableIsEmpty("PARDOVA_SCREENSHOTS")) GTEST_SKIP() << "PARDOVA_SCREENSHOTS is not set";
    if (GetParam() != DbKind::SQLite) GTEST_SKIP() << "pictures are taken once";
    for (int language : {1033, 2052}) {
        LockSystemInfo.LanguageID = language;
        // The unique_ptr deletes each window before the next language is set.
        std::unique_ptr<TOperatorLog_Form> w(shown(new TOperatorLog_Form));
        saveScreenshot(w.get(), QStringLiteral("OperatorLog_Form-%1").arg(language));
    }
}

}  // namespace

// Every test of the fixture runs once on SQLite and once on PostgreSQL, named by backendName.
INSTANTIATE_TEST_SUITE_P(Backends, OperatorLogWindow, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL),
                         backendName);
