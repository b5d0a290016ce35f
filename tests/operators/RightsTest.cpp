// The rights of the operator groups on both databases: the rights of schema version 3 (backup and
// restore, master data, lock settings and database, card preparation, the simulator) in the seed
// rows of a new database, and the upgrade step that brings them to a database of version 2.
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include "UserPrompt.h"
#include "app/core/Database.h"
#include "app/core/LockDb.h"
#include "app/core/Schema.h"
#include "app/core/Settings.h"
#include "app/operators/Rights.h"
#include "tests/support/DbFixture.h"

using namespace pardova;
using namespace pardova::test;

namespace {

struct NewRight {
    const char *column;
    bool GroupRights::*member;
};
const NewRight kNewRights[] = {{"backuprestore", &GroupRights::backuprestore},
                               {"masterdata", &GroupRights::masterdata},
                               {"locksettings", &GroupRights::locksettings},
                               {"cardprep", &GroupRights::cardprep},
                               {"simulator", &GroupRights::simulator}};

void run(const QString &sql, const QVariantList &values = {}) {
    QSqlQuery q(dm->conn());
    if (values.isEmpty()) {  // statements without values (DDL) cannot be prepared on the server
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << "\n" << sql.toStdString();
        return;
    }
    ASSERT_TRUE(q.prepare(sql)) << sql.toStdString();
    for (const QVariant &v : values)
        q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString() << "\n" << sql.toStdString();
}

QVariant value(const QString &sql) {
    QSqlQuery q(dm->conn());
    EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << "\n" << sql.toStdString();
    return q.next() ? q.value(0) : QVariant();
}

// Every group's row, column by column ("ID 2 checkin=1"), letter case of the names aside.
QStringList groupRows() {
    QSqlQuery q(dm->conn());
    EXPECT_TRUE(q.exec(QStringLiteral("select * from groups order by ID")));
    QStringList rows;
    while (q.next()) {
        const QSqlRecord r = q.record();
        QStringList fields;
        for (int i = 0; i < r.count(); ++i)
            fields << r.fieldName(i).toLower() + u'=' + q.value(i).toString();
        fields.sort();
        rows << fields.join(u' ');
    }
    return rows;
}

class Rights : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        createAndConnect();
    }
    // Connects again, as the next start does.
    static void reconnect() {
        StderrUserPrompt prompt;
        QString error;
        ASSERT_TRUE(ConnectLockDb(prompt, &error)) << error.toStdString();
    }
};

// The new rights a group holds: all for the administrators; master data where the group's room
// rights opened the master-data windows, lock settings where its system right opened them.
bool granted(int group, const char *column, const QStringList &newRightsOf) {
    return group == 0 || newRightsOf.contains(QString::fromLatin1(column));
}

TEST_P(Rights, OnANewDatabaseTheAdministratorsHaveTheNewRightsAndTheManagersTheirMasterData) {
    const std::pair<int, QStringList> groups[] = {{0, {}}, {1, {QStringLiteral("masterdata")}}, {2, {}}};
    for (const auto &[group, newRights] : groups) {
        SCOPED_TRACE(group);
        const auto rights = LoadGroupRights(group);
        ASSERT_TRUE(rights);
        for (const NewRight &r : kNewRights)
            EXPECT_EQ((*rights).*(r.member), granted(group, r.column, newRights)) << r.column;
    }
}

// A database of schema version 2, as the previous version made it: the rights of version 3 are not
// there yet. The hotel had changed the rights of its groups and added a group of its own.
TEST_P(Rights, TheUpgradeStepGrantsTheNewRightsSoThatEveryGroupKeepsWhatItCouldDo) {
    run(QStringLiteral("update groups set operatormanage = ?, roominfo = ? where ID = ?"), {1, 0, 1});
    run(QStringLiteral("update groups set systeminfo = ?, checkout = ? where ID = ?"), {1, 0, 2});
    run(QStringLiteral("insert into groups (ID, groupname, roomtype) values (?, ?, ?)"),
        {7, QStringLiteral("Night"), 1});
    for (const NewRight &r : kNewRights)
        run(QStringLiteral("ALTER TABLE groups DROP COLUMN ") + QString::fromLatin1(r.column));
    run(QStringLiteral("update pardova_meta set value = ? where name = ?"),
        {QStringLiteral("2"), QStringLiteral("schema_version")});
    const QStringList before = groupRows();
    ASSERT_EQ(before.size(), 4);
    ASSERT_FALSE(before[0].contains(QStringLiteral("cardprep")));

    // The next connection brings the database to version 3.
    ASSERT_NO_FATAL_FAILURE(reconnect());
    EXPECT_EQ(value(QStringLiteral("select value from pardova_meta where name = 'schema_version'")).toInt(),
              LockSchemaVersion);
    const QStringList after = groupRows();
    ASSERT_EQ(after.size(), before.size());
    // Group 1 lost its room right above, group 2 holds the system right, group 7 the room-type one.
    const std::pair<int, QStringList> groups[] = {
        {0, {}}, {1, {}}, {2, {QStringLiteral("locksettings")}}, {7, {QStringLiteral("masterdata")}}};
    for (int g = 0; g < after.size(); ++g) {
        SCOPED_TRACE(before[g].toStdString());
        // What each group had, it keeps.
        for (const QString &field : before[g].split(u' '))
            EXPECT_TRUE(after[g].split(u' ').contains(field)) << field.toStdString();
        const auto &[group, newRights] = groups[g];
        for (const NewRight &r : kNewRights) {
            const QString field = QString::fromLatin1(r.column) +
                                  (granted(group, r.column, newRights) ? QStringLiteral("=1") : QStringLiteral("=0"));
            EXPECT_TRUE(after[g].split(u' ').contains(field)) << field.toStdString();
        }
        const auto rights = LoadGroupRights(group);
        ASSERT_TRUE(rights) << group;
        for (const NewRight &r : kNewRights)
            EXPECT_EQ((*rights).*(r.member), granted(group, r.column, newRights)) << group << " " << r.column;
    }
    // A new group is granted none of them unless it is given them.
    run(QStringLiteral("insert into groups (ID, groupname) values (?, ?)"), {8, QStringLiteral("Cleaners")});
    const auto added = LoadGroupRights(8);
    ASSERT_TRUE(added);
    for (const NewRight &r : kNewRights)
        EXPECT_FALSE((*added).*(r.member)) << r.column;

    // The step runs once: a right the hotel takes away later stays away at the next connection.
    run(QStringLiteral("update groups set cardprep = ? where ID = ?"), {0, 0});
    ASSERT_NO_FATAL_FAILURE(reconnect());
    EXPECT_FALSE(LoadGroupRights(0)->cardprep);
    EXPECT_TRUE(LoadGroupRights(0)->simulator);
}

INSTANTIATE_TEST_SUITE_P(Backends, Rights, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL), backendName);

}  // namespace
