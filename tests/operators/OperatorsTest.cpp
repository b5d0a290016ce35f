// The operators' logic on both databases: logon, the titles the logon window writes, adding,
// editing and deleting operators with the seed operator protected, and password changes.
#include <QDeadlineTimer>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>
#include <atomic>
#include <functional>
#include <thread>

#include "TextSource.h"
#include "app/core/Database.h"
#include "app/core/OperatorLog.h"
#include "app/core/Password.h"
#include "app/core/Settings.h"
#include "app/operators/Operators.h"
#include "tests/support/DbFixture.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// Binds the values in order, runs the prepared statement and returns the first column of its first
// row. A statement that yields no row, such as an update, gives a null QVariant; the room-type
// rename in the titles test checks for that null.
QVariant value(const QString &sql, const QVariantList &values = {}) {
    QSqlQuery q(dm->conn());
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    EXPECT_TRUE(q.exec()) << sql.toStdString();
    return q.next() ? q.value(0) : QVariant();
}

// Runs a statement without values and returns the first column of every row as text, in the order
// the statement sorts.
QStringList column(const QString &sql) {
    QSqlQuery q(dm->conn());
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QString storedPass(const QString &id) {
    return value(QStringLiteral("select pass from operator where ID = ?"), {id}).toString();
}

// The logon window's message list of a shipped language.
std::function<QString(int)> shippedMessages(int language) {
    // Parses the shipped text file named after the language number and keeps the messages of the
    // LogonForm window. The returned function holds its own copy of that map and gives an empty
    // text for any number the file lacks.
    TextSource source;
    QString error;
    const QString file = QStringLiteral(PARDOVA_TEXT_DIR "/%1.txt").arg(language);
    EXPECT_TRUE(source.parseFile(file, &error)) << error.toStdString();
    const QMap<int, QString> messages =
        source.languages.value(language).windows.value(QStringLiteral("LogonForm")).messages;
    return [messages](int n) { return messages.value(n); };
}

// Both ends are included: 3 to 16 gives fourteen texts, one for each card type row in ID order.
QStringList messageRange(const std::function<QString(int)> &m, int from, int to) {
    QStringList out;
    for (int n = from; n <= to; ++n)
        out << m(n);
    return out;
}

// Each test creates and connects its own database in SetUp, once per backend.
class Operators : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        createAndConnect();
    }
    // The new operator is put in group 2. The refusal test below shows that group 2 has no right
    // to add operators.
    void addAnna() {
        OperatorRecord anna{QStringLiteral("Anna"), QStringLiteral("Desk"), QStringLiteral("Anna Berg"), 2, {}};
        ASSERT_TRUE(AddOperator(anna, QStringLiteral("Secret")).ok());
    }
};

}  // namespace

TEST_P(Operators, LogonChecksTheHashAndRecordsTheGroup) {
    addAnna();
    struct Case {
        const char *id;
        const char *password;
        LogonResult result;
        const char *storedId;
        int group;
    };
    const Case cases[] = {
        {"SYSTEM", "1", LogonResult::LoggedOn, "SYSTEM", 0},
        {"system", "1", LogonResult::LoggedOn, "SYSTEM", 0},  // IDs compare without letter case
        {"SYSTEM", "2", LogonResult::Refused, nullptr, 0},
        {"SYSTEM", "", LogonResult::Refused, nullptr, 0},
        {"SYSTEM", " 1", LogonResult::Refused, nullptr, 0},
        {"Anna", "Secret", LogonResult::LoggedOn, "Anna", 2},
        {"Anna", "secret", LogonResult::Refused, nullptr, 0},  // passwords do not
        {"Anna", "SECRET", LogonResult::Refused, nullptr, 0},
        {"nobody", "1", LogonResult::Refused, nullptr, 0},
        // A password that looks like SQL is only a password.
        {"SYSTEM", "1' or '1'='1", LogonResult::Refused, nullptr, 0},
        {"x' or '1'='1", "1", LogonResult::Refused, nullptr, 0},
    };
    // Every case starts from the same marker values, so a refused logon can be seen to leave the
    // logged-on operator and group untouched.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.id) + " / " + c.password);
        LockSystemInfo.OperatorID = QStringLiteral("before");
        LockSystemInfo.OperatorGroupID = 7;
        // The password is compared exactly as given, so " 1" is refused. ChangePassword, by
        // contrast, drops blanks around its texts.
        const LogonOutcome out = Logon(QString::fromUtf8(c.id), QString::fromUtf8(c.password));
        EXPECT_EQ(out.result, c.result);
        if (c.result == LogonResult::LoggedOn) {
            // A logon records the ID as the row stores it, not as typed: "system" logs on as
            // SYSTEM.
            EXPECT_EQ(LockSystemInfo.OperatorID, QString::fromUtf8(c.storedId));
            EXPECT_EQ(LockSystemInfo.OperatorGroupID, c.group);
        } else {
            EXPECT_EQ(LockSystemInfo.OperatorID, QStringLiteral("before"));
            EXPECT_EQ(LockSystemInfo.OperatorGroupID, 7);
        }
    }
}

TEST_P(Operators, TitlesFollowTheLanguageAndRoomTypesOnlyOnANewDatabase) {
    ASSERT_TRUE(LockDbCreated);  // createAndConnect made the database in this run
    for (int language : {1033, 2052}) {
        SCOPED_TRACE(language);
        const auto m = shippedMessages(language);
        for (bool roomTypes : {false, true}) {
            SCOPED_TRACE(roomTypes);
            // Room types renamed by the hotel keep their names unless the database is new.
            ASSERT_TRUE(value(QStringLiteral("update roomtype set title = ?"), {QStringLiteral("Own")}).isNull());
            QString error;
            ASSERT_TRUE(RefreshTitles(m, roomTypes, &error)) << error.toStdString();
            // Message numbers map to rows in ID order: 3–16 to the fourteen card types, 18–26 to
            // key kinds, 28–32 to room states and 39–41 to groups.
            EXPECT_EQ(column(QStringLiteral("select c_title from cardtype order by ID")), messageRange(m, 3, 16));
            EXPECT_EQ(column(QStringLiteral("select keykind from keykindtable order by keyid")),
                      messageRange(m, 18, 26));
            EXPECT_EQ(column(QStringLiteral("select state_title from roomstatetype order by ID")),
                      messageRange(m, 28, 32));
            EXPECT_EQ(column(QStringLiteral("select groupname from groups order by ID")), messageRange(m, 39, 41));
            EXPECT_EQ(column(QStringLiteral("select title from roomtype order by ID")),
                      roomTypes ? messageRange(m, 34, 37) : QStringList(4, QStringLiteral("Own")));
        }
    }
}

TEST_P(Operators, MissingTitlesKeepTheRowAndAFailedRefreshChangesNothing) {
    const auto english = shippedMessages(1033);
    // English titles come first, so the partial refresh below has known titles for the untouched
    // rows to keep.
    ASSERT_TRUE(RefreshTitles(english, true));
    const QStringList cardTypes = column(QStringLiteral("select c_title from cardtype order by ID"));
    const QStringList groups = column(QStringLiteral("select groupname from groups order by ID"));

    // A language whose list stops after the first card types: the other rows keep their titles.
    auto partial = [&](int n) { return n <= 4 ? QStringLiteral("T%1").arg(n) : QString(); };
    // The partial list has texts only up to number 4. Messages 3 and 4 rename the first two card
    // types; every other row, groups included, keeps its English title because an empty text
    // leaves the row alone.
    ASSERT_TRUE(RefreshTitles(partial, true));
    QStringList expected = cardTypes;
    expected[0] = QStringLiteral("T3");
    expected[1] = QStringLiteral("T4");
    EXPECT_EQ(column(QStringLiteral("select c_title from cardtype order by ID")), expected);
    EXPECT_EQ(column(QStringLiteral("select groupname from groups order by ID")), groups);

    // Titles that pass through each other's names on the way (card types are unique).
    auto swapped = [&](int n) {
        // The first card type takes the second's title while the second still holds it, and the
        // reverse. Although card type titles are unique, the refresh must end with the two
        // swapped.
        if (n == 3) return expected[1];
        if (n == 4) return expected[0];
        return QString();
    };
    ASSERT_TRUE(RefreshTitles(swapped, false));
    EXPECT_EQ(column(QStringLiteral("select c_title from cardtype order by ID")).mid(0, 2),
              (QStringList{QStringLiteral("T4"), QStringLiteral("T3")}));

    // Two card types with one title: refused as a whole, nothing else changed either.
    const QStringList before = column(QStringLiteral("select c_title from cardtype order by ID"));
    // Messages 3 to 16 all give "Same", so fourteen card types would share one title, while groups
    // would get G39 to G41. The refusal on the card types must leave the groups unchanged too.
    auto clash = [&](int n) { return n >= 3 && n <= 16 ? QStringLiteral("Same") : QStringLiteral("G%1").arg(n); };
    QString error;
    EXPECT_FALSE(RefreshTitles(clash, false, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(column(QStringLiteral("select c_title from cardtype order by ID")), before);
    EXPECT_EQ(column(QStringLiteral("select groupname from groups order by ID")), groups);
}

TEST_P(Operators, AddEditAndDeleteAnOperator) {
    addAnna();
    const QString hash = storedPass(QStringLiteral("Anna"));
    // The stored value is an Argon2id hash string, which VerifyPassword then checks against the
    // password.
    EXPECT_TRUE(hash.startsWith(QStringLiteral("$argon2id$"))) << hash.toStdString();
    EXPECT_TRUE(VerifyPassword(QStringLiteral("Secret"), hash));
    // Lookup ignores letter case, but the record keeps the stored spelling.
    const auto anna = FindOperator(QStringLiteral("anna"));
    ASSERT_TRUE(anna);
    EXPECT_EQ(anna->id, QStringLiteral("Anna"));
    EXPECT_EQ(anna->staffer, QStringLiteral("Anna Berg"));
    EXPECT_EQ(anna->groupId, 2);
    EXPECT_TRUE(anna->theTime.isValid());

    // Editing without a new password keeps the stored one; a new ID renames the row.
    OperatorRecord changed = *anna;
    changed.id = QStringLiteral("Anne");
    changed.branch = QStringLiteral("Night");
    changed.groupId = 1;
    // UpdateOperator takes the record as read, the record as edited and a new password. An empty
    // password keeps the stored hash, as the check after the rename shows.
    ASSERT_TRUE(UpdateOperator(*anna, changed, QString()).ok());
    EXPECT_FALSE(FindOperator(QStringLiteral("Anna")));
    const auto anne = FindOperator(QStringLiteral("Anne"));
    ASSERT_TRUE(anne);
    EXPECT_EQ(anne->branch, QStringLiteral("Night"));
    EXPECT_EQ(anne->groupId, 1);
    EXPECT_EQ(storedPass(QStringLiteral("Anne")), hash);

    // A new password is stored hashed.
    ASSERT_TRUE(UpdateOperator(*anne, changed, QStringLiteral("Other")).ok());
    EXPECT_EQ(CheckLogon(QStringLiteral("Anne"), QStringLiteral("Other")).result, LogonResult::LoggedOn);
    EXPECT_EQ(CheckLogon(QStringLiteral("Anne"), QStringLiteral("Secret")).result, LogonResult::Refused);
    // Only the hash is stored, never the password itself.
    EXPECT_NE(storedPass(QStringLiteral("Anne")), QStringLiteral("Other"));

    // The password is not among what the window reads: a new one leaves the row as read.
    ASSERT_TRUE(DeleteOperator(*anne).ok());
    EXPECT_FALSE(FindOperator(QStringLiteral("Anne")));
    EXPECT_EQ(DeleteOperator(*anne).error, OperatorError::NotFound);
}

TEST_P(Operators, RefusalsLeaveTheTableAsItWas) {
    addAnna();
    // Group 0 may add operators. The last case switches to group 2 for its one call only.
    LockSystemInfo.OperatorGroupID = 0;
    const auto system = FindOperator(QStringLiteral("SYSTEM"));
    ASSERT_TRUE(system);
    // Works on a copy, so the records the cases start from stay as read.
    auto with = [](OperatorRecord r, auto change) {
        change(r);
        return r;
    };
    struct Case {
        const char *name;
        std::function<OperatorResult()> action;
        OperatorError expected;
    };
    // This ID is not in the table, so editing it finds no row.
    const OperatorRecord base{QStringLiteral("Bert"), {}, {}, 2, {}};
    const Case cases[] = {
        {"delete SYSTEM", [&] { return DeleteOperator(*system); }, OperatorError::SystemProtected},
        {"delete system",
         [&] { return DeleteOperator(with(*system, [](OperatorRecord &r) { r.id = QStringLiteral("system"); })); },
         OperatorError::SystemProtected},
        {"rename SYSTEM",
         [&] {
             return UpdateOperator(*system, with(*system, [](OperatorRecord &r) { r.id = QStringLiteral("ROOT"); }),
                                   {});
         },
         OperatorError::SystemProtected},
        {"SYSTEM in lower case",
         [&] {
             return UpdateOperator(*system, with(*system, [](OperatorRecord &r) { r.id = QStringLiteral("system"); }),
                                   {});
         },
         OperatorError::SystemProtected},
        {"SYSTEM to another group",
         [&] { return UpdateOperator(*system, with(*system, [](OperatorRecord &r) { r.groupId = 2; }), {}); },
         OperatorError::SystemProtected},
        {"add without password", [&] { return AddOperator(base, QString()); }, OperatorError::PasswordRequired},
        {"add with a password of blanks", [&] { return AddOperator(base, QStringLiteral("   ")); },
         OperatorError::PasswordRequired},
        {"a new password of blanks",
         [&] {
             // The same record is given as read and as edited, so only the blank password can
             // cause the refusal.
             return UpdateOperator(*FindOperator(QStringLiteral("Anna")), *FindOperator(QStringLiteral("Anna")),
                                   QStringLiteral(" "));
         },
         OperatorError::PasswordRequired},
        {"add without ID",
         [&] { return AddOperator(with(base, [](OperatorRecord &r) { r.id = QStringLiteral("  "); }), "x"); },
         OperatorError::IdRequired},
        {"add an existing ID in another case",
         [&] { return AddOperator(with(base, [](OperatorRecord &r) { r.id = QStringLiteral("ANNA"); }), "x"); },
         OperatorError::DuplicateId},
        {"add a second SYSTEM",
         [&] { return AddOperator(with(base, [](OperatorRecord &r) { r.id = QStringLiteral("System"); }), "x"); },
         OperatorError::DuplicateId},
        {"rename onto SYSTEM",
         [&] {
             return UpdateOperator(*FindOperator(QStringLiteral("Anna")),
                                   with(*FindOperator(QStringLiteral("Anna")),
                                        [](OperatorRecord &r) { r.id = QStringLiteral("SYSTEM"); }),
                                   {});
         },
         OperatorError::DuplicateId},
        {"edit a missing operator", [&] { return UpdateOperator(base, base, {}); }, OperatorError::NotFound},
        {"add without the right",
         [&] {
             // The group is set back before returning, so the checks after the case and the later
             // cases run with the right to add.
             LockSystemInfo.OperatorGroupID = 2;
             const OperatorResult r = AddOperator(base, QStringLiteral("x"));
             LockSystemInfo.OperatorGroupID = 0;
             return r;
         },
         OperatorError::NoRight},
    };
    // The row count and SYSTEM's hash are taken before any case, so every refusal can be checked
    // against them.
    const QVariant before = value(QStringLiteral("select count(*) from operator"));
    const QString systemHash = storedPass(QStringLiteral("SYSTEM"));
    // After each refusal the operator count, SYSTEM's ID and SYSTEM's group must all be as they
    // were.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.action().error, c.expected);
        EXPECT_EQ(value(QStringLiteral("select count(*) from operator")), before);
        const auto now = FindOperator(QStringLiteral("SYSTEM"));
        ASSERT_TRUE(now);
        EXPECT_EQ(now->id, QStringLiteral("SYSTEM"));
        EXPECT_EQ(now->groupId, 0);
    }
    EXPECT_EQ(storedPass(QStringLiteral("SYSTEM")), systemHash);
    EXPECT_EQ(CheckLogon(QStringLiteral("Anna"), QStringLiteral("Secret")).result, LogonResult::LoggedOn);

    // What SYSTEM may change: its branch, its name and its password.
    OperatorRecord allowed = *system;
    // Changing SYSTEM's staffer and password together is accepted, unlike its ID or group.
    allowed.staffer = QStringLiteral("Administrator");
    ASSERT_TRUE(UpdateOperator(*system, allowed, QStringLiteral("new")).ok());
    EXPECT_EQ(FindOperator(QStringLiteral("SYSTEM"))->staffer, QStringLiteral("Administrator"));
    // A logon with the new password confirms the hash that was stored.
    EXPECT_EQ(Logon(QStringLiteral("SYSTEM"), QStringLiteral("new")).result, LogonResult::LoggedOn);
}

// A second desk changes or deletes an operator between this desk reading it and saving or deleting
// it: this desk's change is refused, naming what changed, and nothing is overwritten. Each change
// stored writes one log row; a refused one none.
TEST_P(Operators, AnOperatorIsSavedOrDeletedOnlyAsItWasRead) {
    // Adding writes one Master data log row, which is checked before the cases run.
    addAnna();
    auto log = [] {
        QStringList out;
        // Only the action is set in the filter; the rows are returned as their detail texts.
        for (const OperatorLogRow &r : ReadOperatorLog({{}, {}, {}, LogAction::MasterData}))
            out << r.detail;
        return out;
    };
    EXPECT_EQ(log(), QStringList{QStringLiteral("operator Anna added")});
    struct Case {
        const char *name;
        const char *id;      // the operator read
        const char *before;  // a statement before it is read, or nullptr
        bool remove;         // delete it; else its name becomes "Someone"
        const char *otherDesk;
        QVariantList otherValues;
        OperatorError expected;
        QStringList named;
    };
    const Case cases[] = {
        {"nobody else changed Anna", "Anna", nullptr, false, nullptr, {}, OperatorError::None, {}},
        {"another desk moved Anna to another branch",
         "Anna",
         nullptr,
         false,
         "update operator set branch = ? where ID = 'Anna'",
         {QStringLiteral("Night")},
         OperatorError::ChangedElsewhere,
         {"branch"}},
        {"another desk gave Anna other rights",
         "Anna",
         nullptr,
         false,
         "update operator set groupid = ? where ID = 'Anna'",
         {1},
         OperatorError::ChangedElsewhere,
         {"groupid"}},
        {"another desk deleted Anna",
         "Anna",
         nullptr,
         false,
         "delete from operator where ID = 'Anna'",
         {},
         OperatorError::NotFound,
         {}},
        // The window never reads the password hash: a new password is no change it could overwrite.
        {"Anna changed her password meanwhile",
         "Anna",
         nullptr,
         false,
         "update operator set pass = ? where ID = 'Anna'",
         {QStringLiteral("$argon2id$other")},
         OperatorError::None,
         {}},
        {"deleting Anna nobody else changed", "Anna", nullptr, true, nullptr, {}, OperatorError::None, {}},
        {"deleting Anna whom another desk renamed in capitals",
         "Anna",
         nullptr,
         true,
         "update operator set staffer = ? where ID = 'Anna'",
         {QStringLiteral("ANNA BERG")},
         OperatorError::ChangedElsewhere,
         {"staffer"}},
        {"deleting Anna whom another desk deleted",
         "Anna",
         nullptr,
         true,
         "delete from operator where ID = 'Anna'",
         {},
         OperatorError::NotFound,
         {}},
        // SYSTEM's branch and registration time are NULL.
        {"SYSTEM, read with empty values", "SYSTEM", nullptr, false, nullptr, {}, OperatorError::None, {}},
        {"SYSTEM, whose empty branch another desk filled in",
         "SYSTEM",
         nullptr,
         false,
         "update operator set branch = ? where ID = 'SYSTEM'",
         {QStringLiteral("Front")},
         OperatorError::ChangedElsewhere,
         {"branch"}},
        // An empty text and no value are two different values as read.
        {"Anna's empty branch, emptied at another desk",
         "Anna",
         "update operator set branch = '' where ID = 'Anna'",
         false,
         "update operator set branch = null where ID = 'Anna'",
         {},
         OperatorError::ChangedElsewhere,
         {"branch"}},
        {"Anna's empty branch, unchanged",
         "Anna",
         "update operator set branch = '' where ID = 'Anna'",
         false,
         nullptr,
         {},
         OperatorError::None,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same state: only SYSTEM with its branch empty, the added
        // operator written anew, and an empty log. Afterwards the log holds only what this case
        // writes.
        RunQuery(QStringLiteral("delete from operator where ID <> 'SYSTEM'"));
        RunQuery(QStringLiteral("update operator set branch = null, staffer = 'SYSTEM' where ID = 'SYSTEM'"));
        addAnna();
        RunQuery(QStringLiteral("delete from operator_log"));
        if (c.before) RunQuery(QString::fromLatin1(c.before));
        const QString id = QString::fromLatin1(c.id);
        // The record as read is what the save or delete is later compared against.
        const std::optional<OperatorRecord> asRead = FindOperator(id);
        ASSERT_TRUE(asRead);
        // The other desk's statement runs between the read and the save. For example, a staffer
        // set to "ANNA BERG" differs from the value read only in letter case, and that still
        // counts as a change.
        if (c.otherDesk) runAtOtherDesk(QString::fromLatin1(c.otherDesk), c.otherValues);
        OperatorRecord typed = *asRead;
        // The staffer becomes "Someone", so the stored row shows whether the save went through.
        typed.staffer = QStringLiteral("Someone");
        const OperatorResult result = c.remove ? DeleteOperator(*asRead) : UpdateOperator(*asRead, typed, {});
        EXPECT_EQ(result.error, c.expected) << result.detail.toStdString();
        // Changed columns are named by their database column names, such as branch, groupid or
        // staffer.
        EXPECT_EQ(result.changedColumns, c.named);
        const std::optional<OperatorRecord> now = FindOperator(id);
        // A stored change writes exactly one log row, "operator <ID> changed" or "deleted". A
        // deleted operator can no longer be found.
        if (c.expected == OperatorError::None) {
            EXPECT_EQ(log(), QStringList{QStringLiteral("operator %1 %2").arg(id, c.remove ? "deleted" : "changed")});
            EXPECT_EQ(now.has_value(), !c.remove);
            if (now) {
                EXPECT_EQ(now->staffer, QStringLiteral("Someone"));
            }
        } else {
            EXPECT_TRUE(log().isEmpty()) << log().join(u'\n').toStdString();
            if (now) {
                EXPECT_NE(now->staffer, QStringLiteral("Someone"));
            }
            EXPECT_EQ(now.has_value(), c.expected == OperatorError::ChangedElsewhere);
        }
    }
}

// The cases run in order on one operator, each starting from the password the case before left.
// After the fifth case the password is "abc", so "Secret" is refused in the sixth.
TEST_P(Operators, ChangePassword) {
    addAnna();
    struct Case {
        const char *name;
        const char *oldPassword, *newPassword, *repeated;
        PasswordChange expected;
        const char *validAfter;  // the password that logs on afterwards
    };
    const Case cases[] = {
        {"empty new password", "Secret", "", "", PasswordChange::Empty, "Secret"},
        {"blanks only", "Secret", "  ", "  ", PasswordChange::Empty, "Secret"},
        {"repetition differs", "Secret", "abc", "abd", PasswordChange::Mismatch, "Secret"},
        {"wrong old password", "secret", "abc", "abc", PasswordChange::WrongOldPassword, "Secret"},
        {"blanks around the texts are dropped", " Secret ", " abc", "abc ", PasswordChange::Changed, "abc"},
        {"old password no longer valid", "Secret", "xyz", "xyz", PasswordChange::WrongOldPassword, "abc"},
        {"changed again", "abc", "Zz9", "Zz9", PasswordChange::Changed, "Zz9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        // The arguments are the operator, the old password, the new one and its repetition; error
        // receives any reason.
        EXPECT_EQ(ChangePassword(QStringLiteral("Anna"), QString::fromUtf8(c.oldPassword),
                                 QString::fromUtf8(c.newPassword), QString::fromUtf8(c.repeated), &error),
                  c.expected)
            << error.toStdString();
        // The expected password must still log on after every case, the refused ones included.
        EXPECT_EQ(CheckLogon(QStringLiteral("Anna"), QString::fromUtf8(c.validAfter)).result, LogonResult::LoggedOn);
        const QString stored = storedPass(QStringLiteral("Anna"));
        // Even after refused changes, the stored value stays a hash.
        EXPECT_TRUE(stored.startsWith(QStringLiteral("$argon2id$"))) << stored.toStdString();
    }
    // Another operator's password is untouched.
    EXPECT_EQ(CheckLogon(QStringLiteral("SYSTEM"), QStringLiteral("1")).result, LogonResult::LoggedOn);
    // An unknown operator gets WrongOldPassword, the same result as a wrong password.
    EXPECT_EQ(ChangePassword(QStringLiteral("Nobody"), "1", "2", "2"), PasswordChange::WrongOldPassword);
}

// Two desks changing one password at the same moment: the other desk's change is written first
// and holds the row; this desk's change, made from the password it read before, is refused once
// the other commits, and the other desk's password stays (never the last writer's).
TEST_P(Operators, APasswordChangedAtAnotherDeskMeanwhileIsNotOverwritten) {
    addAnna();
    // SQLite and PostgreSQL need different ways to take and hold the lock.
    const bool sqlite = dm->dialect().isSQLite();
    // The other desk's connections are cloned from this desk's connection by its name.
    const QString source = dm->conn().connectionName();
    // The hash is computed here, before the other desk begins its transaction.
    const QString otherHash = HashPassword(QStringLiteral("Other1"));
    // These flags are shared between the threads. holding releases the main thread; failed is read
    // only after the join.
    std::atomic<bool> holding{false}, failed{false};
    std::thread otherDesk([&] {
        const QString name = QStringLiteral("other desk"), watcher = QStringLiteral("other desk's watch");
        {
            // Both connections are cloned and opened in the thread that uses them, because Qt lets
            // a connection be used only from the thread that created it.
            QSqlDatabase db = QSqlDatabase::cloneDatabase(source, name);
            QSqlDatabase watch = QSqlDatabase::cloneDatabase(source, watcher);
            QSqlQuery q(db);
            // On SQLite, BEGIN IMMEDIATE takes the write lock at once. On PostgreSQL, the update
            // takes the row lock inside the open transaction.
            const bool ok = db.open() && q.exec(sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN")) &&
                            q.prepare(QStringLiteral("update operator set pass = ? where ID = 'Anna'"));
            q.addBindValue(otherHash);
            failed = !ok || !q.exec();
            // Set only after the update has run, so this desk's change always starts while the
            // other transaction is open.
            holding = true;
            // On the server the commit waits until this desk's change waits for the row.
            if (!failed && !sqlite && watch.open()) {
                // Without a waiter seen within 30 seconds the test counts as failed, rather than
                // committing early and testing nothing.
                QDeadlineTimer deadline(30000);
                bool waiting = false;
                while (!waiting && !deadline.hasExpired()) {
                    QSqlQuery w(watch);
                    // (The test's database is its own: whoever waits for a lock there is this desk.)
                    waiting = w.exec(QStringLiteral("select count(*) from pg_stat_activity where wait_event_type = "
                                                    "'Lock' and datname = current_database()")) &&
                              w.next() && w.value(0).toInt() > 0;
                    if (!waiting) QThread::yieldCurrentThread();
                }
                if (!waiting) failed = true;
            }
            // The commit releases the lock; this desk's waiting change then meets the new hash.
            q.exec(QStringLiteral("COMMIT"));
            // The query is released and the inner block ends before removeDatabase. Qt warns when
            // a connection is removed while QSqlDatabase or QSqlQuery objects still use it.
            q = QSqlQuery();
        }
        QSqlDatabase::removeDatabase(name);
        QSqlDatabase::removeDatabase(watcher);
    });
    // Waits up to 30 seconds for the other desk to hold the row.
    QDeadlineTimer deadline(30000);
    while (!holding && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    // "Secret" was right when this change began, but the other desk's uncommitted update has
    // already replaced it.
    const PasswordChange mine = ChangePassword(QStringLiteral("Anna"), "Secret", "Mine2", "Mine2");
    // Joining first makes sure the other desk has committed before the stored password is checked.
    otherDesk.join();
    EXPECT_FALSE(failed);
    // The change is refused as a wrong old password, because the committed hash no longer matches
    // "Secret".
    EXPECT_EQ(mine, PasswordChange::WrongOldPassword);
    EXPECT_EQ(CheckLogon(QStringLiteral("Anna"), QStringLiteral("Other1")).result, LogonResult::LoggedOn);
    EXPECT_NE(CheckLogon(QStringLiteral("Anna"), QStringLiteral("Mine2")).result, LogonResult::LoggedOn);
}

// The seed password is the same in every installation: while SYSTEM has it, the logon asks for a
// new one, and no change of SYSTEM's own password sets it again.
TEST_P(Operators, TheSeedPasswordIsToldAndCannotBeChosenAgain) {
    // The seed password is checked for the SYSTEM operator against a second operator, added here.
    addAnna();
    const QString system = QStringLiteral("SYSTEM");
    struct Step {
        const char *name;
        std::function<void()> action;
        bool seedPassword;  // HasSeedPassword(SYSTEM) afterwards
    };
    // The steps run in order, each on the state the step before left. A new database gives SYSTEM
    // the password "1", the seed password.
    const Step steps[] = {
        {"a new database", [] {}, true},
        {"SYSTEM may not choose it again",
         [&] { EXPECT_EQ(ChangePassword(system, "1", " 1 ", "1"), PasswordChange::SeedPassword); }, true},
        {"changed", [&] { EXPECT_EQ(ChangePassword(system, "1", "Gate7", "Gate7"), PasswordChange::Changed); }, false},
        {"set back in the operators window",
         [&] { EXPECT_TRUE(UpdateOperator(*FindOperator(system), *FindOperator(system), QStringLiteral("1")).ok()); },
         true},
        {"the settings name another seed password",
         [&] { folder->setSetting("Security", "InitialPassword", "Start9"); }, false},
        {"which SYSTEM may not choose either",
         [&] { EXPECT_EQ(ChangePassword(system, "1", "Start9", "Start9"), PasswordChange::SeedPassword); }, false},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        // Runs the step, then checks the seed state under both spellings of SYSTEM's ID, since
        // lookups ignore letter case. The seed is first refused even after trimming " 1 ", then
        // left by changing to Gate7, then restored through UpdateOperator. After that, the setting
        // makes Start9 the seed, so "1" no longer counts, and Start9 is refused as SYSTEM's new
        // password.
        s.action();
        EXPECT_EQ(HasSeedPassword(system), s.seedPassword);
        EXPECT_EQ(HasSeedPassword(QStringLiteral("system")), s.seedPassword);
    }
    // Another operator with that password is not asked: only SYSTEM's seed password is known to all.
    EXPECT_EQ(ChangePassword(QStringLiteral("Anna"), "Secret", "Start9", "Start9"), PasswordChange::Changed);
    // The same password chosen by another operator is accepted, and that operator is never
    // reported as having the seed password; nor is an unknown ID.
    EXPECT_FALSE(HasSeedPassword(QStringLiteral("Anna")));
    EXPECT_FALSE(HasSeedPassword(QStringLiteral("Nobody")));
}

// The whole suite runs once on SQLite and once on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Backends, Operators, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL), backendName);
