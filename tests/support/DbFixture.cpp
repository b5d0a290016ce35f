/*
 * Sets up the database tests: queryRow and runAtOtherDesk run statements against the lock
 * database, ProgramFolder makes a temporary program home whose settings file can point at a fresh
 * PostgreSQL database, and DbTest builds one such folder per test. DbTest::SetUp makes the folder
 * and clears the lock globals, createAndConnect then creates the lock database before connecting,
 * and TearDown destroys the folder, which deletes dm and drops the server database.
 */
#include "tests/support/DbFixture.h"

#include <unistd.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>
#include <fstream>

#include "IniFile.h"
#include "UserPrompt.h"
#include "app/core/Database.h"
#include "app/core/LockDb.h"
#include "app/core/ProgramHome.h"
#include "app/core/Settings.h"

namespace pardova::test {

// Only the first row is read. Because EXPECT_TRUE does not return, a refused statement still
// reaches exec and yields an empty list.
QVariantList queryRow(const QString &sql, const QVariantList &values) {
    QSqlQuery q(dm->conn());
    EXPECT_TRUE(q.prepare(sql)) << sql.toStdString();
    for (const auto &v : values)
        q.addBindValue(v);
    EXPECT_TRUE(q.exec()) << sql.toStdString();
    QVariantList out;
    if (q.next()) {
        for (int i = 0; i < q.record().count(); ++i)
            out << q.value(i);
    }
    return out;
}

// cloneDatabase copies the connection's settings into a second named connection. The inner block
// ends the connection and query objects before removeDatabase, because Qt warns when a connection
// is removed while still in use.
void runAtOtherDesk(const QString &sql, const QVariantList &values) {
    const QString name = QStringLiteral("other desk");
    {
        QSqlDatabase desk = QSqlDatabase::cloneDatabase(dm->conn(), name);
        EXPECT_TRUE(desk.open()) << desk.lastError().text().toStdString();
        QSqlQuery q(desk);
        EXPECT_TRUE(q.prepare(sql)) << sql.toStdString();
        for (const QVariant &v : values)
            q.addBindValue(v);
        EXPECT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(name);
}

std::string backendName(const ::testing::TestParamInfo<DbKind> &info) {
    return info.param == DbKind::SQLite ? "SQLite" : "PostgreSQL";
}

ProgramFolder::ProgramFolder(DbKind kind) : kind_(kind) {
    // Runs for both kinds, so a SQLite test also finds its files under the temporary folder.
    ProgramHome::set(QString::fromStdString(dir_.path()));
    if (kind != DbKind::PostgreSQL) return;
    const auto server = postgresServer();
    if (!server) {
        available_ = false;
        return;
    }
    // The process id and this counter keep names apart across parallel test processes and across
    // folders in one process; for example, process 4321's third folder gets pardova_test_4321_2.
    static std::atomic<int> counter{0};
    dbName_ = QStringLiteral("pardova_test_%1_%2").arg(::getpid()).arg(counter++);
    appendSettings("[Client Config]\nConnType=1\nServerName=" + *server +
                   "\nUserName=postgres\nDbName=" + dbName_.toStdString() + "\n");
}

// dm is deleted and nulled first, so the next createAndConnect makes a new one.
ProgramFolder::~ProgramFolder() {
    if (dm) {
        delete dm;
        dm = nullptr;
    }
    if (kind_ == DbKind::PostgreSQL && available_) dropServerDatabase();
}

QString ProgramFolder::path(const QString &relative) const {
    return QString::fromStdString(dir_.path()) + u'/' + relative;
}

void ProgramFolder::appendSettings(const std::string &text) const {
    std::ofstream out(dir_.file("Pardova.ini"), std::ios::app);
    out << text;
}

void ProgramFolder::setSetting(const std::string &section, const std::string &key, const std::string &value) const {
    IniFile(dir_.file("Pardova.ini")).writeString(section, key, value);
}

void ProgramFolder::dropServerDatabase() const {
    DbConnectionSettings s = DbConnectionSettings::read();
    PrivateConnection master(s.dialect());
    QString error;
    // PostgreSQL will not drop the database a session is connected to, so this connects to the
    // postgres database instead; if that connection fails, nothing is dropped.
    if (!OpenConnection(master.db(), s, QStringLiteral("postgres"), &error)) return;
    QSqlQuery q(master.db());
    q.exec(QStringLiteral("drop database if exists \"%1\" with (force)").arg(dbName_));
}

void DbTest::SetUp() {
    folder = std::make_unique<ProgramFolder>(GetParam());
    if (!folder->available()) {
        if (postgresRequired()) FAIL() << "PARDOVA_TEST_PG is not set but the PostgreSQL variants are required";
        GTEST_SKIP() << "no PostgreSQL server (set PARDOVA_TEST_PG=host:port)";
    }
    // These globals outlive each test, so each test starts from defaults.
    LockSystemInfo = TLockSystemInfo{};
    LockDbCreated = false;
}

void DbTest::TearDown() {
    folder.reset();
}

void DbTest::createAndConnect() {
    StderrUserPrompt prompt;
    ASSERT_TRUE(CreateLockDb(prompt));
    ReadLockSystemInfo(LockSystemInfo);
    // ReadLockSystemInfo runs before the connect, and dm is made only when absent.
    if (!dm) dm = new Tdm;
    QString error;
    ASSERT_TRUE(ConnectLockDb(prompt, &error)) << error.toStdString();
}

}  // namespace pardova::test
