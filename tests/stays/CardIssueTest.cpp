// The card issue protocol under bad luck: a desk killed at every step of a check-in, two desks
// checking in one room at the same moment, a database that cannot write, texts longer than their
// columns. Every working key card stays known to the database.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QVariant>

#include "IniFile.h"
#include "Tarvik.h"
#include "UserPrompt.h"
#include "app/cards/CardIssue.h"
#include "app/cards/CardService.h"
#include "app/core/Database.h"
#include "app/core/Settings.h"
#include "app/stays/QuickCheckIn.h"
#include "sim/CardStore.h"
#include "tests/support/DbFixture.h"
#include "tests/support/SimEncoderCards.h"
#include "tests/support/TestSupport.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// The last text is what DbError::text() must equal when the database cannot write; "Rooms: "
// starts the explanation checked in the long-explanation test.
const QuickCheckInTexts kTexts{QStringLiteral("Room occupied: "),  QStringLiteral("Check-in"),
                               QStringLiteral("Rooms: "),          QStringLiteral("Not blank"),
                               QStringLiteral("Not recorded: %s"), QStringLiteral("No card was written.")};

QString probePath() {
    // The probe is looked for next to the test binary and run as a child process standing for a
    // desk that can be crashed or driven line by line.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/pardova-issue-probe");
}

long long count(const QString &sql, const QVariantList &values = {}) {
    const QVariantList row = queryRow(sql, values);
    // -1 on no row keeps a failed query from passing as a count of 0.
    return row.isEmpty() ? -1 : row[0].toLongLong();
}

// Runs once per backend. Each test starts on a fresh database with room 200, rooms 300 to 399 for
// the two-desk race, rooms 10001 to 10008 for the long explanation, and a card store under "sim"
// holding a blank card on the contact reader.
class CardIssues : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // Setting up the rooms needs a working database, so nothing more runs once the base
        // fixture failed or skipped.
        if (IsSkipped() || HasFailure()) return;
        createAndConnect();
        // The same operator is put in the global system info and in the settings passed to each
        // QuickCheckIn.
        LockSystemInfo.OperatorID = QStringLiteral("SYSTEM");
        settings.OperatorID = QStringLiteral("SYSTEM");
        // All 109 rooms go in under one transaction.
        RunInTransaction([] {
            for (int room : {200})
                addRoom(room);
            for (int room = 300; room < 400; ++room)
                addRoom(room);
            for (int room = 10001; room <= 10008; ++room)
                addRoom(room);
        });
        ini = folder->dir().file("Pardova.ini");
        store = std::make_unique<sim::CardStore>(folder->dir().file("sim"));
        ASSERT_TRUE(store->create());
        ASSERT_NO_FATAL_FAILURE(placeBlankCard(*store, ini, kContact));
    }

    static void addRoom(int room) {
        RunQuery(QStringLiteral("insert into roominfo (room, building, floor) values (?, ?, ?)"), {room, 1, 1});
    }

    QuickCheckInInput oneRoom(int room) const {
        QuickCheckInInput in;
        // Eight room slots, the first set and the rest 0; the stay runs two days from now.
        in.rooms = {room, 0, 0, 0, 0, 0, 0, 0};
        in.checkIn = QDateTime::currentDateTime();
        in.checkOut = in.checkIn.addDays(2);
        in.guestName = QStringLiteral("Ada Lin");
        return in;
    }

    // The card on the encoder, read by this process.
    TCardInfo cardOnEncoder() {
        TCardInfo card = ClearedCardInfo();
        // A failed read is recorded as a test failure, and the card comes back as cleared.
        EXPECT_EQ(CallReadCard(runner, card), 1);
        return card;
    }

    // No working card without a pending or done record; no stay without its card's record.
    void expectEveryCardKnown(const TCardInfo &card) {
        // For a guest card, its number must have exactly one Done issue joined to a card record,
        // or there must be exactly one pending issue in the table. Every card kind also gets the
        // second check: no active stay may have a rom without a card record.
        if (card.Kind[0] == CardKindGuest) {
            const QString rom = CardNumberText(card);
            const long long recorded =
                count(QStringLiteral("select count(*) from makecardrecord m join cardissue i on i.record_id = m.ID "
                                     "where m.rom = ? and i.state = ?"),
                      {rom, int(IssueState::Done)});
            const long long pending =
                count(QStringLiteral("select count(*) from cardissue where state = ?"), {int(IssueState::Pending)});
            EXPECT_TRUE(recorded == 1 || pending == 1) << rom.toStdString();
        }
        EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord g where enoverride = 0 and not exists "
                                       "(select 1 from makecardrecord m where m.rom = g.rom)")),
                  0);
    }

    std::string ini;
    std::unique_ptr<sim::CardStore> store;
    DirectCardRunner runner;
    TLockSystemInfo settings;
};

TEST_P(CardIssues, AKillAtEveryStepLeavesNoCardWithoutItsRecord) {
    const struct {
        const char *step;
        bool written;  // the card on the encoder works
        bool pending;  // the start-up shows it as not recorded
    } steps[] = {{"pending", false, true}, {"written", true, true}, {"recorded", true, false}};
    for (const auto &c : steps) {
        SCOPED_TRACE(c.step);
        QProcess desk;
        desk.start(probePath(), {QStringLiteral("--home"), folder->path(QString()), QStringLiteral("--room"),
                                 QStringLiteral("200"), QStringLiteral("--stop"), QString::fromLatin1(c.step)});
        ASSERT_TRUE(desk.waitForFinished(60000)) << desk.errorString().toStdString();
        // The probe must die at the named step rather than exit; its stderr is printed if it did
        // not.
        ASSERT_EQ(desk.exitStatus(), QProcess::CrashExit) << desk.readAllStandardError().toStdString();

        const TCardInfo card = cardOnEncoder();
        EXPECT_EQ(card.Kind[0], c.written ? CardKindGuest : CardKindBlank);
        expectEveryCardKnown(card);
        const QList<PendingIssue> pending = PendingCardIssues();
        ASSERT_EQ(pending.size(), c.pending ? 1 : 0);

        // Another desk finds the room taken, whatever step the first one died at.
        ScriptedPrompt prompt;
        QuickCheckIn other(prompt, runner, kTexts, settings);
        // The expected outcome is the same for all three steps, and the encoder card is left as it
        // was.
        EXPECT_EQ(other.issue(oneRoom(200)).outcome, QuickCheckIn::Outcome::Occupied);
        EXPECT_EQ(cardOnEncoder().Kind[0], card.Kind[0]);  // no card was touched

        // The operator finishes what the crash left: the written card is recorded from the
        // encoder; an issue whose card was never written is ended.
        if (c.pending) {
            // The record is read from the card on the encoder; a blank card gives NotThisCard, and
            // that issue stays pending until it is abandoned explicitly.
            const PendingCardOutcome done = RecordPendingCard(prompt, runner, pending[0].id);
            EXPECT_EQ(done, c.written ? PendingCardOutcome::Recorded : PendingCardOutcome::NotThisCard);
            if (!c.written) AbandonPendingIssue(pending[0].id, QStringLiteral("never written"));
        }
        EXPECT_TRUE(PendingCardIssues().isEmpty());
        expectEveryCardKnown(cardOnEncoder());
        // Only a written card leaves an active stay on room 200.
        EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where room = 200 and enoverride = 0")),
                  c.written ? 1 : 0);
        // Overriding every active stay frees room 200 for the next step's probe.
        RunQuery(QStringLiteral("update guestinrecord set enoverride = 1 where enoverride = 0"));
    }
}

TEST_P(CardIssues, TwoDesksCheckingInOneRoomAtOnceIssueOneCard) {
    // The second desk: a program folder of its own (its own encoder) on the same database.
    TempDir other;
    // The copied ini gives the second folder the same settings; the secret file is copied only
    // when the first folder has one.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(ini), QString::fromStdString(other.file("Pardova.ini"))));
    if (QFile::exists(folder->path(QStringLiteral("Pardova.secret"))))
        QFile::copy(folder->path(QStringLiteral("Pardova.secret")),
                    QString::fromStdString(other.file("Pardova.secret")));
    // For SQLite the second folder's DbPath is pointed at the first folder's database file, so
    // both desks write to one file.
    if (GetParam() == DbKind::SQLite)
        IniFile(other.file("Pardova.ini")).writeString("Client Config", "DbPath", folder->dir().file("db/lock.db"));
    QProcess desks[2];
    const QString homes[2] = {folder->path(QString()), QString::fromStdString(other.path())};
    for (int d = 0; d < 2; ++d) {
        // In desk mode the probe answers each room number sent on stdin with one line.
        desks[d].start(probePath(), {QStringLiteral("--home"), homes[d], QStringLiteral("--desk")});
        ASSERT_TRUE(desks[d].waitForStarted(10000));
    }
    int issued = 0, occupied = 0;
    QStringList unexpected;
    for (int room = 300; room < 400; ++room) {
        // Both desks get the room before either answer is read, so their two issues run at the
        // same time.
        for (QProcess &d : desks)
            d.write(QByteArray::number(room) + '\n');
        int issuedHere = 0;
        for (QProcess &d : desks) {
            // Each desk has its own 30-second deadline, and waiting goes on until a whole line is
            // in.
            const QDeadlineTimer deadline(30000);
            while (!d.canReadLine() && !deadline.hasExpired())
                d.waitForReadyRead(int(deadline.remainingTime()));
            ASSERT_TRUE(d.canReadLine()) << "room " << room << ": " << d.readAllStandardError().toStdString();
            const QString line = QString::fromUtf8(d.readLine()).trimmed();
            // A line with " issued " counts as the issue, one ending in " occupied" as the
            // refusal; anything else is kept and reported.
            if (line.contains(QStringLiteral(" issued ")))
                ++issuedHere;
            else if (line.endsWith(QStringLiteral(" occupied")))
                ++occupied;
            else
                unexpected << line;
        }
        // Exactly one desk issues per room, so the 100 rooms must give 100 issued and 100
        // occupied.
        EXPECT_EQ(issuedHere, 1) << "room " << room;
        issued += issuedHere;
    }
    for (QProcess &d : desks) {
        // Stdin is closed, then each desk has 30 seconds to finish.
        d.closeWriteChannel();
        EXPECT_TRUE(d.waitForFinished(30000));
    }
    EXPECT_EQ(issued, 100);
    EXPECT_EQ(occupied, 100);
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(u'\n').toStdString();
    // Never two active stays of one room; every stay with its card's record, no issue left pending.
    EXPECT_EQ(count(QStringLiteral("select count(*) from (select room from guestinrecord where enoverride = 0 "
                                   "group by room having count(*) > 1) twice")),
              0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where enoverride = 0")), 100);
    EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord")), 100);
    EXPECT_TRUE(PendingCardIssues().isEmpty());
    // A cleared card is no guest card, so only the stay check runs.
    expectEveryCardKnown(ClearedCardInfo());
}

// A database that cannot store the pending issue (read-only, full) stops the check-in before the
// card is written, with a message that says so.
TEST_P(CardIssues, ADatabaseThatCannotWriteStopsTheIssueBeforeTheCard) {
    enum class Fault { ReadOnly, Full };
    for (const Fault fault : {Fault::ReadOnly, Fault::Full}) {
        SCOPED_TRACE(fault == Fault::ReadOnly ? "read-only" : "full");
        // Both faults are set on the session of dm->conn() and undone after the attempt.
        QSqlQuery q(dm->conn());
        if (fault == Fault::ReadOnly) {
            ASSERT_TRUE(q.exec(GetParam() == DbKind::SQLite
                                   ? QStringLiteral("PRAGMA query_only = ON")
                                   : QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY")));
        } else {
            // On the server backend only the read-only case runs; continue skips both the fault
            // and its undo.
            if (GetParam() != DbKind::SQLite) continue;  // the server's disk is not ours to fill
            // No page left: the file may not grow, and the pages it has are filled up.
            ASSERT_TRUE(q.exec(QStringLiteral("create table filler (x text)")));
            ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA page_count")) && q.next());
            const int pages = q.value(0).toInt();
            // Capping max_page_count at the current page count keeps the file from growing.
            ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
            // Each size is inserted until an insert fails, then smaller rows fill what is left,
            // down to one character, so no free space remains.
            for (const int size : {2000, 200, 20, 1}) {
                QSqlQuery fill(dm->conn());
                fill.prepare(QStringLiteral("insert into filler (x) values (?)"));
                fill.addBindValue(QString(size, u'x'));
                while (fill.exec()) {
                }
            }
            for (const char *table : {"cardissue"}) {
                QSqlQuery fill(dm->conn());
                // Then cardissue itself takes rows until it fails; they are marked operation 'x'
                // and deleted afterwards.
                fill.prepare(
                    QStringLiteral("insert into %1 (state, operation, cardtype, inputtime) values (2, 'x', 4, ?)")
                        .arg(QString::fromLatin1(table)));
                fill.addBindValue(QDateTime::currentDateTime());
                while (fill.exec()) {
                }
            }
        }
        ScriptedPrompt prompt;
        QuickCheckIn checkIn(prompt, runner, kTexts, settings);
        // issue must throw DbError; any return counts as a failure.
        try {
            checkIn.issue(oneRoom(200));
            ADD_FAILURE() << "no error";
        } catch (const DbError &e) {
            EXPECT_EQ(e.text(), QStringLiteral("No card was written."));
            EXPECT_FALSE(e.reason().isEmpty());
        }
        // The card is still blank: the error came before any write.
        EXPECT_EQ(cardOnEncoder().Kind[0], CardKindBlank);
        if (fault == Fault::ReadOnly) {
            ASSERT_TRUE(q.exec(GetParam() == DbKind::SQLite
                                   ? QStringLiteral("PRAGMA query_only = OFF")
                                   : QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE")));
        } else {
            ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA max_page_count = 1000000")));
            ASSERT_TRUE(q.exec(QStringLiteral("drop table filler")));
            ASSERT_TRUE(q.exec(QStringLiteral("delete from cardissue where operation = 'x'")));
        }
        // With the fault undone, both tables are empty, so the failed attempt left no pending
        // issue behind.
        EXPECT_EQ(count(QStringLiteral("select count(*) from cardissue")), 0);
        EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord")), 0);
    }
}

// Eight five-digit rooms make an explanation longer than its column: it is cut, and the card is
// recorded with its eight stays.
TEST_P(CardIssues, LongExplanationsAreCutToTheirColumn) {
    settings.RoomExtension = 1;
    QuickCheckInInput in = oneRoom(10001);
    in.rooms = {10001, 10002, 10003, 10004, 10005, 10006, 10007, 10008};
    in.moreRooms = true;
    ScriptedPrompt prompt;
    QuickCheckIn checkIn(prompt, runner, kTexts, settings);
    const auto r = checkIn.issue(in);
    ASSERT_EQ(r.outcome, QuickCheckIn::Outcome::Issued);
    const QVariantList rec = queryRow(QStringLiteral("select explain from makecardrecord where rom = ?"), {r.rom});
    ASSERT_EQ(rec.size(), 1);
    // "Rooms: " (7 characters) plus eight five-digit rooms and seven commas makes 54 characters;
    // the column keeps 50, so the stored text ends in ",1" and the last "0008" is cut.
    const QString full = QStringLiteral("Rooms: 10001,10002,10003,10004,10005,10006,10007,10008");
    EXPECT_EQ(rec[0].toString(), full.left(50));
    // All eight rooms are recorded as active stays under the one card number.
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where rom = ? and enoverride = 0"), {r.rom}), 8);
}

// Each test runs against SQLite and PostgreSQL, with backendName naming the instances.
INSTANTIATE_TEST_SUITE_P(Backends, CardIssues, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL), backendName);

}  // namespace
