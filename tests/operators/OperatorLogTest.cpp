// The operator log as its window reads it, on both databases: the days (whole days, the last one
// to its last moment), the operator without regard to letter case and the action; the list's
// texts; and the CSV file a spreadsheet opens without running what the log holds.
#include <QDir>
#include <QFile>
#include <QVariant>

#include "app/core/CsvFile.h"
#include "app/core/Database.h"
#include "app/core/OperatorLog.h"
#include "app/operators/OperatorLogList.h"
#include "tests/support/DbFixture.h"

using namespace pardova;
using namespace pardova::test;

namespace {

QStringList details(const std::vector<OperatorLogRow> &rows) {
    QStringList out;
    for (const OperatorLogRow &r : rows)
        out << r.detail;
    return out;
}

class OperatorLogRead : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        createAndConnect();
        if (HasFatalFailure()) return;
        // Each row is written as the program writes it, then moved to its moment; the detail
        // names the row. Written out of time order, so that the order read is the times'.
        struct Entry {
            const char *operatorId;
            LogAction action;
            QDateTime time;
            const char *detail;
        };
        const Entry entries[] = {
            {"SYSTEM", LogAction::Logon, QDateTime(today.addDays(-3), QTime(0, 0)), "first moment of day -3"},
            {"Bo", LogAction::Backup, QDateTime(today, QTime(0, 0)), "first moment of today"},
            {"Anna", LogAction::CheckIn, QDateTime(today.addDays(-2), QTime(12, 0)), "noon of day -2"},
            {"anna", LogAction::CheckOut, QDateTime(today.addDays(-1), QTime(23, 59, 59, 999)),
             "last moment of day -1"},
            {"SYSTEM", LogAction::LogonFailed, QDateTime(today.addDays(-4), QTime(23, 59, 59, 999)),
             "last moment of day -4"},
        };
        for (const Entry &e : entries) {
            LogOperatorActionAs(QString::fromLatin1(e.operatorId), e.action, 0, {}, QString::fromLatin1(e.detail));
            queryRow(
                QStringLiteral("update operator_log set logtime = ? where ID = (select max(ID) from operator_log)"),
                {e.time});
        }
    }
    const QDate today = QDate::currentDate();
};

TEST_P(OperatorLogRead, TheFilterTakesWholeDaysTheOperatorInAnyCaseAndTheAction) {
    struct Case {
        const char *what;
        int first, last;  // days from today
        QString operatorId;
        std::optional<LogAction> action;
        QStringList found;
    };
    const Case cases[] = {
        {"days -3 to -1: from the first moment of the first day to the last of the last",
         -3,
         -1,
         {},
         {},
         {"first moment of day -3", "noon of day -2", "last moment of day -1"}},
        {"one day holds its last moment", -1, -1, {}, {}, {"last moment of day -1"}},
        {"today holds its first moment", 0, 0, {}, {}, {"first moment of today"}},
        {"a start after the end finds nothing", 0, -4, {}, {}, {}},
        {"the operator in other letter case", -7, 0, "ANNA", {}, {"noon of day -2", "last moment of day -1"}},
        {"an operator with no row", -7, 0, "Cai", {}, {}},
        {"the action", -7, 0, {}, LogAction::LogonFailed, {"last moment of day -4"}},
        {"operator and action together", -7, 0, "anna", LogAction::CheckIn, {"noon of day -2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OperatorLogFilter f = OperatorLogDays(today.addDays(c.first), today.addDays(c.last));
        f.operatorId = c.operatorId;
        f.action = c.action;
        EXPECT_EQ(details(ReadOperatorLog(f)), c.found);
    }
    // The operators' box: each operator once, whatever the letter case of the rows (SQLite
    // compares the column without regard to case, PostgreSQL does not).
    EXPECT_EQ(OperatorChoices(OperatorLogOperators()).join(u' ').toLower(), QStringLiteral("anna bo system"));
}

INSTANTIATE_TEST_SUITE_P(Backends, OperatorLogRead, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL), backendName);

// The list's texts: the action by its name, a code the program does not know as stored, no room
// as nothing.
TEST(OperatorLogList, TheTextsNameTheActionAndLeaveNoRoomEmpty) {
    const QDateTime at(QDate(2026, 12, 31), QTime(23, 59, 7));
    std::vector<OperatorLogRow> rows(2);
    rows[0] = {1,
               at,
               QStringLiteral("SYSTEM"),
               QStringLiteral("desk-1"),
               LogActionCode(LogAction::CheckIn),
               305,
               QStringLiteral("0A1B2C3D"),
               QStringLiteral("Li Wei")};
    rows[1] = {2, at, QStringLiteral("pms"), QStringLiteral("desk-2"), QStringLiteral("door_opened"), 0, {}, {}};
    const auto texts = OperatorLogTexts(rows, ExportedLogTime, [](LogAction a) {
        return a == LogAction::CheckIn ? QStringLiteral("Check-in") : QStringLiteral("?");
    });
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0],
              (QStringList{"2026-12-31 23:59:07", "SYSTEM", "desk-1", "Check-in", "305", "0A1B2C3D", "Li Wei"}));
    EXPECT_EQ(texts[1], (QStringList{"2026-12-31 23:59:07", "pms", "desk-2", "door_opened", "", "", ""}));
    EXPECT_EQ(OperatorLogColumns().size(), texts[0].size());
}

// A field as the file holds it, after the byte-order mark and the header.
TEST(CsvFile, FieldsAreQuotedWhereNeededAndFormulasAreNeverRun) {
    struct Case {
        QString value, written;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a, b", "\"a, b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"carriage\rreturn", "\"carriage\rreturn\""},
        {"=1+2", "'=1+2"},
        {"+1", "'+1"},
        {"-5", "'-5"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"a=b-c", "a=b-c"},
        {QStringLiteral("王小明"), QStringLiteral("王小明")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        const QByteArray file = CsvText({QStringLiteral("Detail")}, {{c.value}});
        EXPECT_EQ(file, QByteArray("\xEF\xBB\xBF") + "Detail\r\n" + c.written.toUtf8() + "\r\n");
    }
    // Several fields and rows; a header is guarded as the values are.
    EXPECT_EQ(CsvText({"A", "-B"}, {{"1", "x,y"}, {"", "2"}}), QByteArray("\xEF\xBB\xBF"
                                                                          "A,'-B\r\n1,\"x,y\"\r\n,2\r\n"));
}

TEST(CsvFile, WritingReplacesAFileOrGivesTheReason) {
    TempDir dir;
    const QString path = QString::fromStdString(dir.file("log.csv"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older and longer file than the new one\r\n");
    old.close();
    QString reason;
    ASSERT_TRUE(WriteCsvFile(path, {"A"}, {{"1"}}, &reason)) << reason.toStdString();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("\xEF\xBB\xBF"
                                            "A\r\n1\r\n"));

    for (const QString &bad :
         {QString::fromStdString(dir.file("missing/log.csv")), QString::fromStdString(dir.path())}) {
        SCOPED_TRACE(bad.toStdString());
        reason.clear();
        EXPECT_FALSE(WriteCsvFile(bad, {"A"}, {{"1"}}, &reason));
        EXPECT_FALSE(reason.isEmpty());
    }
    EXPECT_FALSE(QDir(QString::fromStdString(dir.file("missing"))).exists());
}

}  // namespace
