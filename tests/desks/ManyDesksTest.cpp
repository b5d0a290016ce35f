// Many front desks on one PostgreSQL server at once, each a process of its own checking guests
// in and out of the same rooms, and the server restarted under them: afterwards every card a desk
// wrote has exactly one issue record, no room has two guests, no stay is lost and the operator
// log holds one row per check-in and check-out. The test runs its own server, so that restarting
// it disturbs no other test.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <fstream>
#include <memory>
#include <optional>

#include "UserPrompt.h"
#include "app/core/Database.h"
#include "app/core/LockDb.h"
#include "app/core/ProgramHome.h"
#include "app/core/Settings.h"

using namespace pardova;

namespace {

const QString Script = QStringLiteral(PARDOVA_SOURCE_DIR "/scripts/pg-test-server.sh");

bool serverInstalled() {
    return !QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
}

// What the script printed, or nothing when it failed.
std::optional<QString> runScript(const QString &command, const QString &dir) {
    QProcess p;
    p.start(QStringLiteral("bash"), {Script, command, dir});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "pg-test-server.sh " << command.toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

qint64 count(const QString &sql, const QVariantList &values = {}) {
    QSqlQuery q = RunQuery(sql, values);
    return q.next() ? q.value(0).toLongLong() : -1;
}

struct Case {
    int desks;
    int actions;
    int rooms;
    bool restart;  // the server is restarted while the desks work
};

class ManyDesks : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (!serverInstalled()) {
            if (qEnvironmentVariableIsSet("PARDOVA_REQUIRE_PG")) FAIL() << "no PostgreSQL server installed";
            GTEST_SKIP() << "no PostgreSQL server installed";
        }
        ASSERT_TRUE(home_.isValid() && root_.isValid());
        // The server runs as its own user, which passes through this folder to its data.
        QFile::setPermissions(root_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                QFileDevice::ExeGroup | QFileDevice::ExeOther);
        serverDir_ = root_.path() + QStringLiteral("/server");
        address_ = runScript(QStringLiteral("start"), serverDir_).value_or(QString());
        ASSERT_FALSE(address_.isEmpty());
        serverStarted_ = true;
        settings_ = "[Client Config]\nConnType=1\nServerName=" + address_.toStdString() +
                    "\nUserName=postgres\nDbName=desks\n[Config]\nLockType=4\nSector=1\n";
        std::ofstream(home_.filePath(QStringLiteral("Pardova.ini")).toStdString()) << settings_;
        ProgramHome::set(home_.path());
        StderrUserPrompt prompt;
        ASSERT_TRUE(CreateLockDb(prompt));
        ReadLockSystemInfo(LockSystemInfo);
        dm = new Tdm;
        QString error;
        ASSERT_TRUE(ConnectLockDb(prompt, &error)) << error.toStdString();
        for (int room = FirstRoom; room < FirstRoom + GetParam().rooms; ++room)
            RunQuery(QStringLiteral("insert into roominfo (room, building, floor) values (?, 1, 1)"), {room});
    }
    void TearDown() override {
        for (auto &p : desks_) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
        }
        delete dm;
        dm = nullptr;
        if (serverStarted_) runScript(QStringLiteral("stop"), serverDir_);
    }

    // Starts desk `n` in a program folder of its own on the same database.
    void startDesk(int n, int seed) {
        const QString folder = root_.path() + QStringLiteral("/desk%1").arg(n);
        QDir().mkpath(folder);
        std::ofstream(QDir(folder).filePath(QStringLiteral("Pardova.ini")).toStdString()) << settings_;
        auto p = std::make_unique<QProcess>();
        p->start(QCoreApplication::applicationDirPath() + QStringLiteral("/pardova-desk-stress"),
                 {QStringLiteral("--home"), folder, QStringLiteral("--desk"), QString::number(n),
                  QStringLiteral("--actions"), QString::number(GetParam().actions), QStringLiteral("--first-room"),
                  QString::number(FirstRoom), QStringLiteral("--rooms"), QString::number(GetParam().rooms),
                  QStringLiteral("--seed"), QString::number(seed)});
        ASSERT_TRUE(p->waitForStarted()) << p->errorString().toStdString();
        desks_.push_back(std::move(p));
    }

    static constexpr int FirstRoom = 101;
    QTemporaryDir home_, root_;
    QString serverDir_, address_;
    bool serverStarted_ = false;
    std::string settings_;
    std::vector<std::unique_ptr<QProcess>> desks_;
};

}  // namespace

TEST_P(ManyDesks, NothingIsLostAndNoRoomHasTwoGuests) {
    const Case c = GetParam();
    for (int n = 1; n <= c.desks; ++n)
        ASSERT_NO_FATAL_FAILURE(startDesk(n, 1000 + n));
    if (c.restart) {
        // Once the desks are well under way, the server stops as an administrator stops it and
        // comes back.
        QDeadlineTimer underWay(300000);
        qint64 logged = 0;
        while (!underWay.hasExpired()) {
            logged = count(QStringLiteral("select count(*) from operator_log"));
            if (logged >= c.desks * c.actions / 8) break;
            QThread::msleep(50);  // the desks work in their own processes meanwhile
        }
        ASSERT_GE(logged, c.desks * c.actions / 8) << "the desks did not get under way";
        ASSERT_TRUE(runScript(QStringLiteral("restart"), serverDir_));
    }
    qint64 checkIns = 0;
    QStringList cards;
    for (auto &p : desks_) {
        ASSERT_TRUE(p->waitForFinished(900000)) << "a desk did not finish";
        const QByteArray err = p->readAllStandardError();
        EXPECT_EQ(p->exitCode(), 0) << err.toStdString();
        const QJsonObject report = QJsonDocument::fromJson(p->readAllStandardOutput()).object();
        ASSERT_FALSE(report.isEmpty()) << err.toStdString();
        EXPECT_EQ(report.value(QStringLiteral("failures")).toInt(), 0);
        checkIns += report.value(QStringLiteral("checkins")).toInt();
        for (const QJsonValue &card : report.value(QStringLiteral("cards")).toArray())
            cards << card.toString();
    }
    ASSERT_GT(checkIns, 0);
    // This desk's connection went with the restart: the first statement after it may fail once.
    if (c.restart) {
        try {
            count(QStringLiteral("select 1"));
        } catch (const DbError &) {
        }
    }
    // Every card written is a different card with exactly one finished issue record and one
    // card-issue record; no issue is left pending.
    EXPECT_EQ(QSet<QString>(cards.begin(), cards.end()).size(), cards.size());
    for (const QString &card : cards) {
        EXPECT_EQ(count(QStringLiteral("select count(*) from cardissue where rom = ? and state = 1"), {card}), 1)
            << card.toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from cardissue where state = 0")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord")), checkIns);
    // One stay per check-in, none lost, and never two guests in a room.
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord")), checkIns);
    EXPECT_EQ(count(QStringLiteral("select count(*) from (select room from guestinrecord where enoverride = 0 "
                                   "group by room having count(*) > 1) twice")),
              0);
    // The operator log: one row per check-in and per stay checked out.
    EXPECT_EQ(count(QStringLiteral("select count(*) from operator_log where action = 'check_in'")), checkIns);
    EXPECT_EQ(count(QStringLiteral("select count(*) from operator_log where action = 'check_out'")),
              count(QStringLiteral("select count(*) from guestinrecord where enoverride = 1")));
}

INSTANTIATE_TEST_SUITE_P(Desks, ManyDesks, ::testing::Values(Case{2, 50, 10, false}, Case{8, 200, 40, true}),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::to_string(info.param.desks) + "Desks" +
                                    (info.param.restart ? "WithARestart" : "");
                         });
