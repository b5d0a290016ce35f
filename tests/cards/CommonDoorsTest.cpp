// The door flags of the common-door table: written from the four door words, read back, toggled,
// and the doors' names, on both databases.
#include <QSqlQuery>
#include <QVariant>
#include <stdexcept>

#include "app/cards/CommonDoors.h"
#include "app/core/Database.h"
#include "tests/support/DbFixture.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// Gives the door numbers from first to last, both included; the list is empty when first is
// greater than last.
QList<int> doors(int first, int last) {
    QList<int> out;
    for (int d = first; d <= last; ++d)
        out << d;
    return out;
}

class CommonDoorFlags : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // Returns without connecting when the base fixture skipped or failed.
        if (IsSkipped() || HasFailure()) return;
        createAndConnect();
    }
    static void exec(const QString &sql) {
        // Runs the SQL on the fixture's connection and fails the test with the statement text if
        // it is refused.
        QSqlQuery q(dm->conn());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }
    // The IDs of the rows whose flag is set, in ID order.
    static QList<int> enabledIds() {
        // Rows whose enabled column is 1, ordered by ID, so the list can be compared with an
        // expected list directly.
        QSqlQuery q = RunQuery(QStringLiteral("select ID from commondoor where enabled = 1 order by ID"));
        QList<int> ids;
        while (q.next())
            ids << q.value(0).toInt();
        return ids;
    }
    static CommonDoorWords wordsOf(std::array<int16_t, 5> values) {
        CommonDoorWords w;
        w.words = values;
        return w;
    }
};

TEST_P(CommonDoorFlags, TheWordsBecomeTheFlagsOfTheFirst32RowsAndComeBackFromThem) {
    // A 33rd row is no door: it is neither written nor read.
    RunQuery(QStringLiteral("insert into commondoor (cd_title, enabled) values (?, ?)"), {QStringLiteral("Spare"), 1});
    struct Case {
        const char *name;
        std::array<int16_t, 5> words;
        QList<int> enabled;  // rows 1 to 32 whose flag is set
        std::array<int16_t, 5> back;
    };
    const Case cases[] = {
        {"doors 1, 3 and 16; word 4 is kept", {0x05, 0x80, 0, 0, 0x33}, {1, 3, 16}, {0x05, 0x80, 0, 0, 0x33}},
        {"bits above bit 7 are dropped",
         {0x105, 0x7f00, 0, static_cast<int16_t>(0x8080), 0},
         {1, 3, 32},
         {0x05, 0, 0, 0x80, 0}},
        {"every door", {-1, -1, -1, -1, 0}, doors(1, 32), {0xff, 0xff, 0xff, 0xff, 0}},
        {"no door: the earlier flags are cleared", {0, 0, 0, 0, 0}, {}, {0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StoreCommonDoorFlags(wordsOf(c.words));
        QList<int> enabled = enabledIds();
        ASSERT_FALSE(enabled.isEmpty());
        EXPECT_EQ(enabled.takeLast(), 33);
        EXPECT_EQ(enabled, c.enabled);
        // back starts as the written words, so its word 4 shows that Load rebuilds words 0 to 3
        // and leaves word 4 as it was.
        CommonDoorWords back = wordsOf(c.words);
        LoadCommonDoorFlags(back);
        EXPECT_EQ(back.words, c.back);
    }
}

TEST_P(CommonDoorFlags, FlagsAreWrittenAllOrNothing) {
    StoreCommonDoorFlags(wordsOf({0x05, 0, 0, 0, 0}));
    // The database refuses to change door 20.
    if (GetParam() == DbKind::SQLite) {
        exec(
            QStringLiteral("create trigger refuse_20 before update on commondoor when new.ID = 20 "
                           "begin select raise(abort, 'refused'); end"));
    } else {
        exec(
            QStringLiteral("create function refuse_20() returns trigger language plpgsql as $$ "
                           "begin if new.ID = 20 then raise exception 'refused'; end if; return new; end $$"));
        exec(
            QStringLiteral("create trigger refuse_20 before update on commondoor "
                           "for each row execute function refuse_20()"));
    }
    // Writing every door fails at row 20 with std::runtime_error, and rows 1 to 19 are not left
    // changed either: only doors 1 and 3 stay on.
    EXPECT_THROW(StoreCommonDoorFlags(wordsOf({-1, -1, -1, -1, 0})), std::runtime_error);
    EXPECT_EQ(enabledIds(), (QList<int>{1, 3}));
    // The connection is usable afterwards, outside any transaction.
    EXPECT_TRUE(ToggleCommonDoor(2));
    EXPECT_EQ(enabledIds(), (QList<int>{1, 2, 3}));
}

TEST_P(CommonDoorFlags, ToggleFlipsOneRow) {
    StoreCommonDoorFlags(wordsOf({0x05, 0x80, 0, 0, 0}));
    // Toggle returns the row's new state: true when door 9 is turned on, false when it is turned
    // off.
    EXPECT_TRUE(ToggleCommonDoor(9));
    CommonDoorWords w;
    LoadCommonDoorFlags(w);
    EXPECT_EQ(w.words[1], 0x81);
    EXPECT_FALSE(ToggleCommonDoor(9));
    LoadCommonDoorFlags(w);
    EXPECT_EQ(w.words[1], 0x80);
    // A missing ID returns false and changes no row.
    EXPECT_FALSE(ToggleCommonDoor(999));  // no such row
    EXPECT_EQ(enabledIds(), (QList<int>{1, 3, 16}));
}

TEST_P(CommonDoorFlags, ANameAndDescriptionAreSavedForOneRow) {
    // Quotes in the name and a semicolon in the description must be stored as they are.
    const QString name = QStringLiteral("Gym 'north' \"B\"");
    SaveCommonDoor(4, name, QStringLiteral("Level -1; open 6-22"));
    const QList<CommonDoorRow> rows = ReadCommonDoors();
    // Only the 32 door rows are read, in ID order from 1 to 32.
    ASSERT_EQ(rows.size(), 32);
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].id, i + 1);
    EXPECT_EQ(rows[3].title, name);
    EXPECT_EQ(rows[3].describe, QStringLiteral("Level -1; open 6-22"));
    // Row 5 keeps its default name and an empty description, so only row 4 was saved.
    EXPECT_EQ(rows[4].title, QStringLiteral("Common door 5"));
    EXPECT_TRUE(rows[4].describe.isEmpty());
}

}  // namespace

// Each test runs on both databases.
INSTANTIATE_TEST_SUITE_P(Backends, CommonDoorFlags, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL), backendName);
