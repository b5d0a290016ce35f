// The four reports written as PDF and read back as text: what each prints where, paging, the
// footer, empty lists, report numbers that are no report, files that cannot be written, and the
// Chinese texts from the language database.
#include <QDate>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPdfWriter>
#include <QRegularExpression>

#include "Language.h"
#include "tests/print/ReportFixture.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// One report's expected output. fields and rows build the list through listOf; headings and
// printed are in the report's own column order, not the list's. For example, report 0's list puts
// "@rom" first, yet its card number "A1B2C3D4" is expected last in the printed row.
struct ReportCase {
    int report;
    QString title;
    QStringList headings;  // left to right
    QStringList fields;    // the list's columns, see listOf
    std::vector<QStringList> rows;
    std::vector<QStringList> printed;  // each row as the report prints it, left to right
};

// The lists name their fields in their own order and case, by role or by caption; a column no
// report prints is left out.
std::vector<ReportCase> reports() {
    // Each list names its fields in mixed case ("ROOM", "@BUIDING", "keykind") and gives some by
    // role, some by caption. Every row also has a column that should not appear in the report,
    // holding "not printed", which the first test searches the page for.
    return {
        {0,
         QStringLiteral("Opening records"),
         {QStringLiteral("Building"), QStringLiteral("Room number"), QStringLiteral("Opening time"),
          QStringLiteral("Card type"), QStringLiteral("Card number")},
         {"@rom", "ROOM", "@opentime", "keykind", "@BUIDING", "Remark"},
         {{"A1B2C3D4", "1203", "2024-03-05 10:15", "Guest card", "2", "not printed"},
          {"FFEE0011", "0815", "2024-03-06 22:40", "Master card", "1", "not printed"}},
         {{"2", "1203", "2024-03-05 10:15", "Guest card", "A1B2C3D4"},
          {"1", "0815", "2024-03-06 22:40", "Master card", "FFEE0011"}}},
        {1,
         QStringLiteral("Encode record"),
         {QStringLiteral("Card type"), QStringLiteral("Card no."), QStringLiteral("Holder"), QStringLiteral("Operator"),
          QStringLiteral("Room"), QStringLiteral("Encode time")},
         {"@holder", "@C_Title", "Rom", "MakeUser", "room", "@InputTime", "Explain"},
         {{"Li Wei", "Guest card", "0A1B2C3D", "admin", "305", "2024-03-05 12:00", "not printed"}},
         {{"Guest card", "0A1B2C3D", "Li Wei", "admin", "305", "2024-03-05 12:00"}}},
        {2,
         QStringLiteral("Guest inquiry"),
         {QStringLiteral("Guest name"), QStringLiteral("Room no."), QStringLiteral("Card no."),
          QStringLiteral("Check-in time"), QStringLiteral("Check-out time"), QStringLiteral("Operator")},
         {"GUESTNAME", "@room", "@rom", "GuestInTime", "LeaveTime", "@inputuser", "GuestID"},
         {{"Anna Berg", "0512", "77AA88BB", "2024-03-01 14:00", "2024-03-04 11:00", "clerk", "not printed"}},
         {{"Anna Berg", "0512", "77AA88BB", "2024-03-01 14:00", "2024-03-04 11:00", "clerk"}}},
        // The widest time of the English lists is printed whole.
        {3,
         QStringLiteral("Operator log"),
         {QStringLiteral("Time"), QStringLiteral("Operator"), QStringLiteral("Desk"), QStringLiteral("Action"),
          QStringLiteral("Room"), QStringLiteral("Card no."), QStringLiteral("Detail")},
         {"@detail", "@LogTime", "OPERATORID", "@host", "Action", "@room", "@CardNo", "ID"},
         {{"Guest Li Wei", "12/31/2026 11:59 PM", "SYSTEM", "desk-1", "Card cancelled", "10305", "0A1B2C3D", "17"}},
         {{"12/31/2026 11:59 PM", "SYSTEM", "desk-1", "Card cancelled", "10305", "0A1B2C3D", "Guest Li Wei"}}},
    };
}

// Every field of the four reports, each row printing "Row nnn" in every column.
std::unique_ptr<QStandardItemModel> longList(int rows) {
    // Every field name is given by role, so each column's caption is the "Caption n" that listOf
    // writes. Whichever columns a report picks, it finds them all by role.
    const QStringList fields = {"@Buiding",   "@Room",      "@OpenTime",    "@KeyKind",   "@Rom",
                                "@C_Title",   "@Holder",    "@MakeUser",    "@InputTime", "@GuestName",
                                "@InputUser", "@LeaveTime", "@GuestInTime", "@LogTime",   "@OperatorID",
                                "@Host",      "@Action",    "@CardNo",      "@Detail"};
    // arg(r, 3, 10, '0') pads the row number to three digits, so row 7 gives "Row 007". That is
    // the form the "Row (\\d{3})" pattern in the paging test reads back.
    std::vector<QStringList> values;
    for (int r = 1; r <= rows; ++r) {
        QStringList row;
        // Every column of a row gets the same text, so any line the report prints for a row
        // carries that row's number, whichever columns it shows.
        for (qsizetype c = 0; c < fields.size(); ++c)
            row << QStringLiteral("Row %1").arg(r, 3, 10, QLatin1Char('0'));
        values.push_back(row);
    }
    return listOf(fields, values);
}

// The footer holds the date of printing, in the language's short form.
bool datedToday(const QString &line, const QLocale &locale, QDate before) {
    // Both the date taken before printing and today's date are accepted, so a print that runs past
    // midnight still passes.
    for (QDate d : {before, QDate::currentDate()})
        if (line.contains(locale.toString(d, QLocale::ShortFormat))) return true;
    return false;
}

// Matches any character in the CJK Unified Ideographs block U+4E00 to U+9FFF. The pattern is built
// once, on the first call.
const QRegularExpression &chinese() {
    static const QRegularExpression re(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    return re;
}

// Only gives the tests their own name. The language database is set up by ReportFixture::SetUp
// before each test.
class ReportPdf : public ReportFixture {};

}  // namespace

TEST_F(ReportPdf, EachReportPrintsItsTitleHeadingsAndRowsInItsColumns) {
    for (const ReportCase &c : reports()) {
        SCOPED_TRACE(c.report);
        auto list = listOf(c.fields, c.rows);
        // printed() fails the test if no page was written, or if pdftotext finds a different page
        // count than the writer reported.
        const QStringList pages = printed(*list, c.report);
        ASSERT_EQ(pages.size(), 1);
        const QStringList lines = linesOf(pages[0]);
        ASSERT_FALSE(lines.isEmpty());
        // linesOf drops blank lines, so the title must be the first line on the page that holds
        // any text.
        EXPECT_EQ(lines.first().trimmed(), c.title);
        // lineWith only needs the headings on one line in left-to-right order; the spacing between
        // them is not checked.
        EXPECT_FALSE(lineWith(pages[0], c.headings).isEmpty()) << pages[0];
        for (const QStringList &row : c.printed)
            EXPECT_FALSE(lineWith(pages[0], row).isEmpty()) << row << "\n" << pages[0];
        EXPECT_FALSE(pages[0].contains(QStringLiteral("not printed")));
        // The last line with text is the footer, which must name page 1.
        EXPECT_FALSE(lineWith(lines.last(), {QStringLiteral("Page 1")}).isEmpty()) << lines.last();
    }
}

TEST_F(ReportPdf, TheTextIsSetInArialOrItsMetricTwin) {
    auto list = listOf(reports()[1].fields, reports()[1].rows);
    const QString path = file(QStringLiteral("fonts.pdf"));
    ASSERT_GT(print::WriteReportPdf(*list, 1, 1033, path, nullptr), 0);
    const QString fonts = runTool(QStringLiteral("pdffonts"), {path});
    // pdffonts lists the fonts the file uses. Liberation Sans has the same metrics as Arial, so a
    // system without Arial still lays the text out the same way.
    EXPECT_TRUE(fonts.contains(QStringLiteral("Arial")) || fonts.contains(QStringLiteral("LiberationSans"))) << fonts;
}

TEST_F(ReportPdf, ALongListRunsOverPagesWithTitleHeadingsAndFooterOnEveryPage) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // One list of 120 rows serves all four reports, which is enough to run each of them past one
    // page.
    auto list = longList(120);
    for (const ReportCase &c : reports()) {
        SCOPED_TRACE(c.report);
        const QDate before = QDate::currentDate();
        const QStringList pages = printed(*list, c.report);
        ASSERT_GT(pages.size(), 1);
        QList<int> rows;
        for (int p = 0; p < pages.size(); ++p) {
            SCOPED_TRACE(p + 1);
            const QStringList lines = linesOf(pages[p]);
            ASSERT_GE(lines.size(), 3);
            EXPECT_EQ(lines.first().trimmed(), c.title);
            EXPECT_FALSE(lineWith(pages[p], c.headings).isEmpty());
            // The footer of page p + 1 ends with "Page p+1", so pages are numbered from 1 without
            // gaps.
            EXPECT_TRUE(lines.last().trimmed().endsWith(QStringLiteral("Page %1").arg(p + 1))) << lines.last();
            EXPECT_TRUE(datedToday(lines.last(), english, before)) << lines.last();
            static const QRegularExpression rowNumber(QStringLiteral("Row (\\d{3})"));
            for (const QString &line : lines) {
                const QRegularExpressionMatch m = rowNumber.match(line);
                // match() takes only the first "Row nnn" on a line, so a line that repeats one
                // row's number in several columns counts once.
                if (m.hasMatch()) rows << m.captured(1).toInt();
            }
        }
        // Every row once, in the list's order, none lost between pages.
        QList<int> expected;
        for (int r = 1; r <= 120; ++r)
            expected << r;
        // A row printed on two pages, or dropped at a page break, makes this list differ from
        // 1..120.
        EXPECT_EQ(rows, expected);
    }
}

TEST_F(ReportPdf, AnEmptyListPrintsTitleHeadingsAndFooterOnly) {
    for (const ReportCase &c : reports()) {
        SCOPED_TRACE(c.report);
        // No rows, but the model still has every column, so the report can still look up its
        // fields.
        auto list = listOf(c.fields, {});
        const QStringList pages = printed(*list, c.report);
        ASSERT_EQ(pages.size(), 1);
        const QStringList lines = linesOf(pages[0]);
        // Exactly three lines with text: the title, the heading line and the footer, with no row
        // line and no second page.
        ASSERT_EQ(lines.size(), 3) << pages[0];
        EXPECT_EQ(lines[0].trimmed(), c.title);
        EXPECT_FALSE(lineWith(lines[1], c.headings).isEmpty()) << lines[1];
        EXPECT_TRUE(lines[2].trimmed().endsWith(QStringLiteral("Page 1"))) << lines[2];
    }
}

TEST_F(ReportPdf, ANumberThatIsNoReportDrawsAndWritesNothing) {
    auto list = listOf(reports()[0].fields, reports()[0].rows);
    // 4 and 5 are just past the last report, 255 is the largest quint8, and -1 is negative.
    for (int report : {4, 5, 255, -1}) {
        SCOPED_TRACE(report);
        const QString drawn = file(QStringLiteral("drawn-%1.pdf").arg(report));
        {
            // The writer is closed at the end of this scope, so the file check below runs after it
            // is gone. Drawing zero pages must leave no file behind.
            QPdfWriter writer(drawn);
            EXPECT_EQ(print::RenderReport(*list, report, 1033, writer), 0);
        }
        EXPECT_FALSE(QFileInfo::exists(drawn));

        const QString written = file(QStringLiteral("written-%1.pdf").arg(report));
        QString error;
        // WriteReportPdf gives -1 for an unknown report, and its error text names the number that
        // was asked for.
        EXPECT_EQ(print::WriteReportPdf(*list, report, 1033, written, &error), -1);
        EXPECT_TRUE(error.contains(QString::number(report))) << error;
        EXPECT_FALSE(QFileInfo::exists(written));
    }
}

TEST_F(ReportPdf, AFileThatCannotBeWrittenGivesMinusOneAndTheReason) {
    // A folder named like a PDF file, so that opening the path as a file fails.
    ASSERT_TRUE(QDir(home).mkdir(QStringLiteral("folder.pdf")));
    auto list = listOf(reports()[2].fields, reports()[2].rows);
    struct Case {
        QString path;
        const char *what;
    };
    const Case cases[] = {
        {file(QStringLiteral("missing/report.pdf")), "a folder that does not exist"},
        {file(QStringLiteral("folder.pdf")), "a folder"},
        {QStringLiteral("/dev/full"), "a device that refuses every byte: the write fails, not the opening"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Skips the device case on systems that have no /dev/full.
        if (!QFileInfo::exists(c.path) && c.path.startsWith(QStringLiteral("/dev"))) continue;
        QString error;
        EXPECT_EQ(print::WriteReportPdf(*list, 2, 1033, c.path, &error), -1);
        // The error starts with the path as given and adds a non-empty reason after the colon.
        const QString prefix = QStringLiteral("cannot write %1: ").arg(c.path);
        EXPECT_TRUE(error.startsWith(prefix) && error.size() > prefix.size()) << error;
    }
    // A failed write creates no missing parent folder and leaves the existing folder as it was.
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("missing"))));
    EXPECT_TRUE(QFileInfo(file(QStringLiteral("folder.pdf"))).isDir());
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/dev/full")));
}

TEST_F(ReportPdf, AFieldTheListLacksPrintsEmpty) {
    auto list = listOf({"C_Title", "Rom", "MakeUser", "Room", "InputTime"},
                       {{"Guest card", "0A1B2C3D", "admin", "305", "2024-03-05 12:00"}});
    const QStringList pages = printed(*list, 1);
    ASSERT_EQ(pages.size(), 1);
    const QString line = lineWith(pages[0], {"Guest card", "0A1B2C3D", "admin", "305", "2024-03-05 12:00"});
    ASSERT_FALSE(line.isEmpty()) << pages[0];
    // Nothing between the card number and the operator, where the holder would be.
    const qsizetype from = line.indexOf(QStringLiteral("0A1B2C3D")) + 8, to = line.indexOf(QStringLiteral("admin"));
    EXPECT_TRUE(line.mid(from, to - from).trimmed().isEmpty()) << line;
}

TEST_F(ReportPdf, AValueTooLongForItsColumnIsCutBeforeTheNextColumn) {
    auto list = listOf(
        {"C_Title", "Rom", "Holder", "MakeUser", "Room", "InputTime"},
        {{"Guest card", "0A1B2C3D", "Bartholomew Featherstonehaugh-Worthington", "admin", "305", "2024-03-05 12:00"}});
    const QStringList pages = printed(*list, 1);
    ASSERT_EQ(pages.size(), 1);
    // The cut holder keeps its start ("Barth") and ends in an ellipsis, and the next column
    // ("admin") still follows on the same line.
    const QString line = lineWith(pages[0], {"0A1B2C3D", "Barth", QStringLiteral("…"), "admin", "305"});
    EXPECT_FALSE(line.isEmpty()) << pages[0];
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Worthington"))) << pages[0];
}

TEST_F(ReportPdf, ChineseTextsComeFromTheLanguageDatabase) {
    const QLocale chineseLocale(QLocale::Chinese, QLocale::China);
    // Indexed by report number. The first entry is the title; the rest are the headings, left to
    // right.
    const std::vector<QStringList> texts = {
        {"开门记录", "楼号", "房号", "开门时间", "卡类型", "卡号"},
        {"制卡记录", "卡类型", "卡号", "持卡人", "操作员", "房号", "制卡时间"},
        {"客人查询", "宾客姓名", "房号", "卡号", "入住时间", "退房时间", "操作员"},
        {"操作日志", "时间", "操作员", "终端", "操作", "房号", "卡号", "详情"},
    };
    for (const ReportCase &c : reports()) {
        SCOPED_TRACE(c.report);
        auto list = listOf(c.fields, c.rows);
        const QDate before = QDate::currentDate();
        const QStringList pages = printed(*list, c.report, 2052);
        ASSERT_EQ(pages.size(), 1);
        const QStringList lines = linesOf(pages[0]);
        // The index is valid because reports() lists the reports 0 to 3 in that order.
        const QStringList &zh = texts[c.report];
        EXPECT_EQ(lines.first().trimmed(), zh.first());
        EXPECT_FALSE(lineWith(pages[0], zh.mid(1)).isEmpty()) << pages[0];
        for (const QStringList &row : c.printed)
            EXPECT_FALSE(lineWith(pages[0], row).isEmpty()) << row << "\n" << pages[0];
        // (pdftotext drops the blanks between Chinese characters and digits.)
        EXPECT_TRUE(QString(lines.last()).remove(u' ').endsWith(QStringLiteral("第1页"))) << lines.last();
        // The footer date must be in the Chinese short date form, which differs from the English
        // one.
        EXPECT_TRUE(datedToday(lines.last(), chineseLocale, before)) << lines.last();
    }
    // The language is the request's: English again right after.
    auto list = listOf(reports()[0].fields, reports()[0].rows);
    // value(0) gives an empty string rather than failing when there are no pages or no lines. The
    // comparison then fails instead of stopping the run.
    EXPECT_EQ(linesOf(printed(*list, 0, 1033).value(0)).value(0).trimmed(), QStringLiteral("Opening records"));
}

TEST_F(ReportPdf, EveryTextOfTheReportWindowIsInTheLanguage) {
    static const QRegularExpression placeholder(QStringLiteral("%\\d"));
    // Both windows are built at once and owned here. Their labels are matched by objectName, so
    // both languages must use the same names.
    std::unique_ptr<QWidget> english(print::CreateReportWindow(1033)), chineseWindow(print::CreateReportWindow(2052));
    ASSERT_TRUE(english && chineseWindow);
    EXPECT_EQ(english->objectName(), QStringLiteral("PrintForm"));
    const QList<QLabel *> labels = english->findChildren<QLabel *>();
    ASSERT_FALSE(labels.isEmpty());
    for (const QLabel *en : labels) {
        SCOPED_TRACE(en->objectName().toStdString());
        const auto *zh = chineseWindow->findChild<QLabel *>(en->objectName());
        ASSERT_NE(zh, nullptr);
        EXPECT_FALSE(en->text().isEmpty());
        EXPECT_FALSE(en->text().contains(chinese())) << en->text();
        EXPECT_TRUE(zh->text().contains(chinese())) << zh->text();
        // The placeholders the library fills in are there in both languages.
        auto placeholders = [](const QString &t) {
            QStringList found;
            // Collects each placeholder such as "%1". Sorting lets the two languages use them in
            // different orders, but each must use the same set.
            for (const QRegularExpressionMatch &m : placeholder.globalMatch(t))
                found << m.captured();
            found.sort();
            return found;
        };
        EXPECT_EQ(placeholders(en->text()), placeholders(zh->text()));
    }
}

// The program and the report library each have their own copy of the translation component in
// one process. Each report opens a connection to the language database; that must never take the
// name, and so the place, of a connection a window of the program still holds open.
TEST_F(ReportPdf, ReportsLeaveTheLanguageConnectionsOfTheProgramsWindowsWorking) {
    QWidget window;
    window.setObjectName(QStringLiteral("GuestLeave_Form"));
    // A program window's own translation object, opened on the same language database the fixture
    // built, with its connection held open through the whole test.
    TLanguage language(&window, file(QStringLiteral("db/Language.db")));
    language.setLanguageID(1033);
    // Read once before any report, as the value every later read must still give.
    const QString title = language.GetDialogTitle(2);
    ASSERT_FALSE(title.isEmpty());
    auto list = listOf(reports()[0].fields, reports()[0].rows);
    // More reports than the program has opened connections, whatever the order the tests run in.
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        ASSERT_GT(print::WriteReportPdf(*list, 0, 1033, file(QStringLiteral("again.pdf")), nullptr), 0);
        // After each report has opened and dropped its own connection, the program's connection
        // must still read the same title.
        ASSERT_EQ(language.GetDialogTitle(2), title);
    }
}
