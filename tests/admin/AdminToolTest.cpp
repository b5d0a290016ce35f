// pardova-admin, run as an installer or a script runs it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <functional>
#include <random>

#include "app/core/Database.h"
#include "tests/support/DbFixture.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// The outcome of one pardova-admin run: its exit code, or -1 when the process did not exit
// normally, and everything it wrote to standard output and standard error.
struct AdminRun {
    int status;
    QByteArray out, err;
};

// Runs pardova-admin with --home HOME, then the command, then file when it is not empty, then the
// extra arguments, and waits up to 60 seconds. A timeout is only an EXPECT failure, so the helper
// still returns what it has and each caller checks the status itself.
AdminRun admin(const std::string &home, const QString &command, const QString &file = {},
               const QStringList &more = {}) {
    QProcess p;
    QStringList args{QStringLiteral("--home"), QString::fromStdString(home), command};
    if (!file.isEmpty()) args << file;
    args << more;
    p.start(QString::fromStdString(binDir() + "/pardova-admin"), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

}  // namespace

// Parameterised by database kind through DbTest, which supplies folder as the program's home; the
// suite is instantiated below for SQLite and PostgreSQL.
class AdminTool : public DbTest {};

TEST_P(AdminTool, InitDbOnAnEmptyFolderThenCheckDb) {
    const AdminRun init = admin(folder->dir().path(), QStringLiteral("init-db"));
    ASSERT_EQ(init.status, 0) << init.err.toStdString();
    // Only the SQLite backend keeps a lock file in the home folder, and it must be readable and
    // writable by its owner alone.
    if (GetParam() == DbKind::SQLite) {
        struct stat st {};
        ASSERT_EQ(::stat(folder->dir().file("db/lock.db").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    const AdminRun check = admin(folder->dir().path(), QStringLiteral("check-db"));
    ASSERT_EQ(check.status, 0) << check.err.toStdString();
    // check-db prints a JSON object whose tables member maps each table name to its row count.
    const QJsonObject tables = QJsonDocument::fromJson(check.out).object().value(QStringLiteral("tables")).toObject();
    // fourteen tables, the card issue log, the operator log, the schema version and the change counter
    EXPECT_EQ(tables.size(), 18);
    EXPECT_EQ(tables.value(QStringLiteral("operator_log")).toInt(), 0);
    EXPECT_EQ(tables.value(QStringLiteral("pardova_changes")).toInt(), 1);
    // Seed rows are the row counts of every table except the schema version and the change
    // counter, summed; the 32 rows of commondoor are part of the 76.
    int seeds = 0;
    for (const QString &t : tables.keys()) {
        if (t != QLatin1String("pardova_meta") && t != QLatin1String("pardova_changes"))
            seeds += tables.value(t).toInt();
    }
    EXPECT_EQ(seeds, 76);
    EXPECT_EQ(tables.value(QStringLiteral("commondoor")).toInt(), 32);
}

// The night audit's reports: the same queries as the windows, the same report library, a PDF with
// its rows and pages counted; a bad date, an unknown kind or an unwritable file end with a reason.
TEST_P(AdminTool, ReportsAsPdf) {
    ASSERT_EQ(admin(folder->dir().path(), QStringLiteral("init-db")).status, 0);
    {
        const DbConnectionSettings s = DbConnectionSettings::read();
        PrivateConnection conn(s.dialect());
        QString error;
        ASSERT_TRUE(OpenConnection(conn.db(), s, s.DbName, &error)) << error.toStdString();
        QSqlQuery q(conn.db());
        const QDateTime day(QDate(2004, 4, 9), QTime(14, 0));
        ASSERT_TRUE(q.prepare(QStringLiteral(
            "insert into guestinrecord (guestname, room, rom, guestintime, guestleavetime, enoverride, inputuser, "
            "inputtime) values (?, ?, '0A0B0C0D', ?, ?, 0, 'SYSTEM', ?)")));
        // 120 guests on the same day, named Guest 000 to Guest 119; even numbers get room 101 and
        // odd numbers room 102. So the name part guest 00 with room 101 picks 000, 002, 004, 006
        // and 008, the five rows the Chinese case expects.
        for (int i = 0; i < 120; ++i) {
            for (const QVariant &v : QVariantList{QStringLiteral("Guest %1").arg(i, 3, 10, QLatin1Char('0')),
                                                  101 + i % 2, day, day.addDays(1), day})
                q.addBindValue(v);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
        // A single opening at 23:59 of its day: the one-day range must reach the end of that day
        // to count it.
        ASSERT_TRUE(q.prepare(QStringLiteral(
            "insert into opendoorrecord (room, rom, cardtype, opentime) values (1203, '00000000', 2, ?)")));
        q.addBindValue(QDateTime(QDate(2004, 12, 31), QTime(23, 59)));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    const QString pdf = folder->path(QStringLiteral("guests.pdf"));
    struct Case {
        const char *what;
        QStringList args;
        int status;
        const char *said;  // on standard output when it succeeds, standard error otherwise
    };
    // Each case runs the report command on its own; a failure must name its reason on standard
    // error, and a report with 0 rows still makes a one-page PDF.
    const Case cases[] = {
        {"every guest of the day",
         {"guests", "--pdf", pdf, "--from", "2004-04-09", "--to", "2004-04-09"},
         0,
         "120 rows, 3 pages"},
        {"a name part and a room, in Chinese",
         {"guests", "--pdf", pdf, "--lang", "2052", "--from", "2004-04-09", "--to", "2004-04-09", "--name", "guest 00",
          "--room", "101"},
         0,
         "5 rows, 1 pages"},
        {"the opening records of a day",
         {"openings", "--pdf", pdf, "--from", "2004-12-31", "--to", "2004-12-31"},
         0,
         "1 rows, 1 pages"},
        {"today's card issues: none", {"cards", "--pdf", pdf}, 0, "0 rows, 1 pages"},
        {"a bad date", {"guests", "--pdf", pdf, "--from", "2004-02-30"}, 1, "no date"},
        {"an unknown kind", {"rooms", "--pdf", pdf}, 1, "unknown report"},
        {"no file", {"guests"}, 1, "--pdf"},
        {"an unwritable file", {"guests", "--pdf", QStringLiteral("/nonexistent/dir/x.pdf")}, 1, "/nonexistent/dir"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removed before each case so that the existence check below reflects this run only: a PDF
        // is there exactly when the command succeeded.
        QFile::remove(pdf);
        const AdminRun run = admin(folder->dir().path(), QStringLiteral("report"), {}, c.args);
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        EXPECT_TRUE((c.status == 0 ? run.out : run.err).contains(c.said))
            << run.out.toStdString() << run.err.toStdString();
        EXPECT_EQ(QFile::exists(pdf), c.status == 0);
    }
    // The PDF's text: the Chinese report of the name part.
    admin(folder->dir().path(), QStringLiteral("report"), {},
          {"guests", "--pdf", pdf, "--lang", "2052", "--from", "2004-04-09", "--to", "2004-04-09", "--name", "guest 00",
           "--room", "101"});
    // The same Chinese report is rendered again and its text extracted with pdftotext -layout;
    // guests 000, 002 and 008 must appear, and Guest 001, who is in room 102, must not.
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QStringLiteral("客人查询"))) << printed.toStdString();
    for (const char *guest : {"Guest 000", "Guest 002", "Guest 008"})
        EXPECT_TRUE(printed.contains(QLatin1String(guest))) << guest;
    EXPECT_FALSE(printed.contains(QStringLiteral("Guest 001")));
}

INSTANTIATE_TEST_SUITE_P(Backends, AdminTool, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL), backendName);

// A ConnType value the tool does not know makes init-db fail and name the key; an unknown command
// exits with 2, the status restore without a file also gives below.
TEST(AdminToolErrors, AnUnknownDatabaseKindOrCommandFails) {
    TempDir home;
    writeFile(home.file("Pardova.ini"), "[Client Config]\nConnType=2\n");
    const AdminRun run = admin(home.path(), QStringLiteral("init-db"));
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(run.err.contains("ConnType"));

    TempDir other;
    EXPECT_EQ(admin(other.path(), QStringLiteral("no-such-command")).status, 2);
}

// Only the SQLite backend can be backed up: on PostgreSQL the command fails, mentions pg_dump, and
// the test ends there.
TEST_P(AdminTool, BackupAndRestoreCommands) {
    ASSERT_EQ(admin(folder->dir().path(), QStringLiteral("init-db")).status, 0);
    const QString file = folder->path(QStringLiteral("copy.db"));
    const AdminRun backup = admin(folder->dir().path(), QStringLiteral("backup"), file);
    if (GetParam() == DbKind::PostgreSQL) {
        EXPECT_NE(backup.status, 0);
        EXPECT_TRUE(backup.err.contains("pg_dump"));
        return;
    }
    ASSERT_EQ(backup.status, 0) << backup.err.toStdString();
    EXPECT_NE(admin(folder->dir().path(), QStringLiteral("backup"), file).status, 0);  // never overwritten
    const AdminRun restore = admin(folder->dir().path(), QStringLiteral("restore"), file);
    EXPECT_EQ(restore.status, 0) << restore.err.toStdString();
    EXPECT_EQ(admin(folder->dir().path(), QStringLiteral("restore")).status, 2);  // a file is needed
}

namespace {

// A real lock database file, as init-db makes it.
std::string lockDbBytes() {
    // A throwaway home gets a fresh database, and its raw bytes are the starting point for the
    // damaged cases.
    TempDir home;
    const AdminRun init = admin(home.path(), QStringLiteral("init-db"));
    EXPECT_EQ(init.status, 0) << init.err.toStdString();
    return readFile(home.file("db/lock.db"));
}

// An SQLite database of some other program.
void writeOtherDatabase(const std::string &path) {
    // A named connection apart from the default one. The block ends so that db and q are destroyed
    // before removeDatabase. A failed ASSERT returns from this helper only.
    const QString name = QStringLiteral("admin-test-other");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QString::fromStdString(path));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("create table notes (id int, text varchar(20))")));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

}  // namespace

// A database file that is not a lock database is never taken as one, and never changed: both
// commands fail and say why.
TEST(AdminToolDamagedFile, InitDbAndCheckDbRefuseAFileThatIsNotALockDatabase) {
    // More than 8192 bytes, so the page cut below keeps at least 4096 bytes and stays distinct
    // from the empty case.
    const std::string real = lockDbBytes();
    ASSERT_GT(real.size(), 8192u);
    std::mt19937 random(20240409);
    std::string noise(64 * 1024, '\0');
    for (char &c : noise)
        c = static_cast<char>(random());
    // bytes turns a string into a writer that owns its own copy, so every case's make has one
    // signature whether it writes bytes or builds a database.
    auto bytes = [](std::string data) { return [data](const std::string &path) { writeFile(path, data); }; };
    struct Case {
        const char *what;
        std::function<void(const std::string &path)> make;
        const char *reason;
    };
    // cut at a page keeps the largest multiple of 4096 that is not above half the file. For 40960
    // bytes, 40960 / 8192 = 5 and 5 * 4096 = 20480. cut inside the last page drops only the final
    // 100 bytes.
    const Case cases[] = {
        {"0 bytes", bytes({}), "empty"},
        {"cut at a page", bytes(real.substr(0, real.size() / 8192 * 4096)), "not a readable SQLite database"},
        {"cut inside the last page", bytes(real.substr(0, real.size() - 100)), "cut short"},
        {"random bytes", bytes(noise), "not a readable SQLite database"},
        {"another program's database", writeOtherDatabase, "without the lock database's tables"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir home;
        // The db folder is created before make runs, because SQLite does not create missing
        // directories when writeOtherDatabase opens the file.
        const std::string file = home.file("db/lock.db");
        ::mkdir(home.file("db").c_str(), 0700);
        c.make(file);
        const std::string before = readFile(file);
        for (const QString &command : {QStringLiteral("init-db"), QStringLiteral("check-db")}) {
            SCOPED_TRACE(command.toStdString());
            const AdminRun run = admin(home.path(), command);
            EXPECT_NE(run.status, 0);
            // A refusal prints nothing on standard output; the reason goes to standard error
            // together with the file's path. The comparison below then proves that neither command
            // changed a byte.
            EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
            EXPECT_TRUE(run.err.contains("is not a lock database")) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(file.c_str())) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(c.reason)) << run.err.toStdString();
        }
        EXPECT_EQ(readFile(file), before);
    }
}

// Restoring a backup is how such a file is mended.
TEST(AdminToolDamagedFile, RestoreReplacesAnEmptyFile) {
    // A backup of a freshly initialised home is restored over a zero-byte lock.db, and afterwards
    // check-db accepts the database.
    TempDir source;
    ASSERT_EQ(admin(source.path(), QStringLiteral("init-db")).status, 0);
    const QString backup = QString::fromStdString(source.file("copy.db"));
    ASSERT_EQ(admin(source.path(), QStringLiteral("backup"), backup).status, 0);

    TempDir home;
    writeFile(home.file("db/lock.db"), "");
    const AdminRun restore = admin(home.path(), QStringLiteral("restore"), backup);
    EXPECT_EQ(restore.status, 0) << restore.err.toStdString();
    const AdminRun check = admin(home.path(), QStringLiteral("check-db"));
    EXPECT_EQ(check.status, 0) << check.err.toStdString();
}

// Table names come from whoever could create tables: check-db counts each as the table it names
// and runs nothing that a name holds.
TEST_P(AdminTool, CheckDbCountsEveryTableWhateverItsName) {
    ASSERT_EQ(admin(folder->dir().path(), QStringLiteral("init-db")).status, 0);
    // The name closes its quote, adds a create table x statement and comments out the rest. In the
    // SQL below its double quote is doubled, so the whole text is one identifier.
    const QString hostile = QStringLiteral("z\"; create table x(a int); --");
    {
        const DbConnectionSettings s = DbConnectionSettings::read();
        PrivateConnection conn(s.dialect());
        QString error;
        ASSERT_TRUE(OpenConnection(conn.db(), s, s.DbName, &error)) << error.toStdString();
        QSqlQuery q(conn.db());
        for (const char *sql : {"create table \"z\"\"; create table x(a int); --\" (a int)",
                                "insert into \"z\"\"; create table x(a int); --\" values (1), (2)",
                                "create table \"Mixed Case\" (a int)", "insert into \"Mixed Case\" values (3)"}) {
            ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << sql << ": " << q.lastError().text().toStdString();
        }
    }
    const AdminRun check = admin(folder->dir().path(), QStringLiteral("check-db"));
    ASSERT_EQ(check.status, 0) << check.err.toStdString();
    const QJsonObject tables = QJsonDocument::fromJson(check.out).object().value(QStringLiteral("tables")).toObject();
    // toInt(-1) makes a missing key fail as -1 instead of passing as 0. The quoted Mixed Case
    // table is reported under its lower-case name.
    EXPECT_EQ(tables.value(hostile).toInt(-1), 2);
    EXPECT_EQ(tables.value(QStringLiteral("mixed case")).toInt(-1), 1);
    EXPECT_FALSE(tables.contains(QStringLiteral("x")));

    // A new connection checks the database's own table list, so x is shown never to have been
    // created, not just left out of the report.
    const DbConnectionSettings s = DbConnectionSettings::read();
    PrivateConnection conn(s.dialect());
    QString error;
    ASSERT_TRUE(OpenConnection(conn.db(), s, s.DbName, &error)) << error.toStdString();
    EXPECT_FALSE(Dialect::tableNames(conn.db()).contains(QStringLiteral("x")));
}
