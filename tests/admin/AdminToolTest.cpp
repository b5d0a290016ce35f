// pardova-admin, run as an installer or a script runs it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "tests/support/DbFixture.h"

using namespace pardova;
using namespace pardova::test;

namespace {

struct AdminRun {
    int status;
    QByteArray out, err;
};

AdminRun admin(const std::string &home, const QString &command, const QString &file = {}) {
    QProcess p;
    QStringList args{QStringLiteral("--home"), QString::fromStdString(home), command};
    if (!file.isEmpty()) args << file;
    p.start(QString::fromStdString(binDir() + "/pardova-admin"), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

}  // namespace

class AdminTool : public DbTest {};

TEST_P(AdminTool, InitDbOnAnEmptyFolderThenCheckDb) {
    const AdminRun init = admin(folder->dir().path(), QStringLiteral("init-db"));
    ASSERT_EQ(init.status, 0) << init.err.toStdString();
    if (GetParam() == DbKind::SQLite) {
        struct stat st {};
        ASSERT_EQ(::stat(folder->dir().file("db/lock.db").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    const AdminRun check = admin(folder->dir().path(), QStringLiteral("check-db"));
    ASSERT_EQ(check.status, 0) << check.err.toStdString();
    const QJsonObject tables = QJsonDocument::fromJson(check.out).object().value(QStringLiteral("tables")).toObject();
    EXPECT_EQ(tables.size(), 16);  // fourteen tables, the card issue log and the schema version
    int seeds = 0;
    for (const QString &t : tables.keys()) {
        if (t != QLatin1String("pardova_meta")) seeds += tables.value(t).toInt();
    }
    EXPECT_EQ(seeds, 76);
    EXPECT_EQ(tables.value(QStringLiteral("commondoor")).toInt(), 32);
}

INSTANTIATE_TEST_SUITE_P(Backends, AdminTool, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL), backendName);

TEST(AdminToolErrors, AnUnknownDatabaseKindOrCommandFails) {
    TempDir home;
    writeFile(home.file("Pardova.ini"), "[Client Config]\nConnType=2\n");
    const AdminRun run = admin(home.path(), QStringLiteral("init-db"));
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(run.err.contains("ConnType"));

    TempDir other;
    EXPECT_EQ(admin(other.path(), QStringLiteral("no-such-command")).status, 2);
}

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
