// The PMS link end to end: the runner (in this process, and as the service program) against the
// PMS simulator program, key records carried out on the simulated encoder, on both databases.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QVariant>
#include <functional>

#include "IniFile.h"
#include "Tarvik.h"
#include "app/cards/CardService.h"
#include "app/core/Database.h"
#include "app/core/Settings.h"
#include "app/pms/PmsRunner.h"
#include "tests/pms/PmsDeskFixture.h"
#include "tests/support/SimEncoderCards.h"

using namespace pardova;
using namespace pardova::test;
using namespace pardova::pms;

namespace {

// Returns the first column of the row queryRow gives, as an int. It is used for select count(*).
int count(const QString &sql, const QVariantList &values = {}) {
    return queryRow(sql, values).value(0).toInt();
}

// Two-digit year, matching the GA/GD format that parseDate reads.
std::string yymmdd(const QDate &d) {
    return d.toString(QStringLiteral("yyMMdd")).toStdString();
}

// A KR for room 101 of reservation 11122, departing tomorrow at noon, as a script line.
std::string checkInLine() {
    // Arrival today, departure tomorrow, with DT in the HH:MM form that parseDepartureTime
    // accepts.
    return "KR|WS3|KC1|RN101|KTN|GA" + yymmdd(QDate::currentDate()) + "|GD" + yymmdd(QDate::currentDate().addDays(1)) +
           "|DT12:00|G#11122|GNSmith|IDclerk7|";
}

// The PMS simulator program; what it received, one record a line.
class PmsSim {
public:
    // Starts it on a free port; `args` are added (--script FILE ...).
    bool start(const QStringList &args = {}) {
        // --port 0 lets the simulator choose a free port, which it reports on stderr and which is
        // read back below.
        proc.setProgram(QString::fromStdString(binDir() + "/pardova-pms-sim"));
        proc.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--timeout"),
                                      QStringLiteral("20")} +
                          args);
        // The handlers are connected before start(), so no output is lost. out gathers the
        // records, err the simulator's messages.
        QObject::connect(&proc, &QProcess::readyReadStandardOutput, [this] { out += proc.readAllStandardOutput(); });
        QObject::connect(&proc, &QProcess::readyReadStandardError, [this] { err += proc.readAllStandardError(); });
        proc.start();
        const QByteArray mark = "listening on 127.0.0.1:";
        // Waits for a newline after the mark as well, so the port number is complete before it is
        // read.
        if (!waitUntil([&] { return err.contains(mark) && err.indexOf('\n', err.indexOf(mark)) > 0; })) return false;
        const qsizetype at = err.indexOf(mark) + mark.size();
        // Takes the text between the mark and the newline. toInt() gives 0 for anything that is
        // not a number, and start() then returns false.
        port = static_cast<quint16>(err.mid(at, err.indexOf('\n', at) - at).toInt());
        return port != 0;
    }
    // A simulator still running when the test ends is killed and given up to 5000 ms to finish.
    ~PmsSim() {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }

    // Each non-empty stdout line is parsed as one body. Only the record is kept and any error is
    // ignored.
    std::vector<Record> records() const {
        std::vector<Record> all;
        for (const QByteArray &line : out.split('\n'))
            if (!line.isEmpty()) all.push_back(parseRecord(line.toStdString()).record);
        return all;
    }
    // KA and KZ are the record types the runner answers with.
    std::vector<Record> answers() const {
        std::vector<Record> all;
        for (const Record &r : records())
            if (r.type == "KA" || r.type == "KZ") all.push_back(r);
        return all;
    }
    // Sends one script line and waits for the answer it brings.
    Record exchange(const std::string &line) {
        // The answers are counted before the write, so the first answer after that count is the
        // one this line brought. An empty Record comes back if none arrives in time.
        const std::size_t before = answers().size();
        proc.write(QByteArray::fromStdString(line + "\n"));
        if (!waitUntil([&] { return answers().size() > before; })) return {};
        return answers()[before];
    }
    // The simulator ends once its script is done or its stdin is closed.
    bool finished() {
        return waitUntil([&] { return proc.state() == QProcess::NotRunning; });
    }

    QProcess proc;
    QByteArray out, err;
    quint16 port = 0;
};

class PmsLinkRun : public PmsDesk {
protected:
    // The runner is destroyed before the base fixture's own teardown.
    void TearDown() override {
        runner.reset();
        PmsDesk::TearDown();
    }

    // encoderBusy, when given, is called by the runner. One test uses it to hold the key back
    // until the connection has dropped. Logs go to "logs" inside the test folder.
    void startRunner(quint16 port, std::function<bool()> encoderBusy = {}) {
        PmsRunnerOptions options;
        options.encoderBusy = std::move(encoderBusy);
        options.logDir = folder->path(QStringLiteral("logs"));
        runner = std::make_unique<PmsRunner>(PmsSettings{QStringLiteral("127.0.0.1"), port, {}, {}}, options);
        runner->start();
    }
    // Reads whatever card is on the simulated encoder and expects rlOK.
    TCardInfo readCard() {
        DirectCardRunner direct;
        TCardInfo card = ClearedCardInfo();
        EXPECT_EQ(CallReadCard(direct, card), rlOK);
        return card;
    }
    // Each call overwrites the same script.txt and returns its path for --script.
    std::string scriptFile(const std::string &text) {
        const std::string path = folder->dir().file("script.txt");
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(text));
        return path;
    }

    std::unique_ptr<PmsRunner> runner;
};

// Where the start of a link begins in what the simulator received: LD, the five LRs, LA.
void expectHandshake(const std::vector<Record> &got, std::size_t at) {
    // The handshake is 7 records. First an LD with IF "DL", a version and a six-character date.
    // Then five LR, with RI KR, KD, KM, KZ, KA in that order and each with a field list. Then an
    // LA. `at` is the index of the LD, so a second handshake after a reconnect starts at 7.
    ASSERT_GE(got.size(), at + 7);
    EXPECT_EQ(got[at].type, "LD");
    EXPECT_EQ(got[at].value("IF"), "DL");
    EXPECT_FALSE(got[at].value("V#").empty());
    EXPECT_EQ(got[at].value("DA").size(), 6u);
    const char *types[] = {"KR", "KD", "KM", "KZ", "KA"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(got[at + 1 + i].type, "LR");
        EXPECT_EQ(got[at + 1 + i].value("RI"), types[i]);
        EXPECT_FALSE(got[at + 1 + i].value("FL").empty());
    }
    EXPECT_EQ(got[at + 6].type, "LA");
}

TEST_P(PmsLinkRun, HandshakeNewKeyWithoutAndWithCardAndCheckOut) {
    PmsSim sim;
    ASSERT_TRUE(sim.start());
    startRunner(sim.port);
    ASSERT_TRUE(waitUntil([&] { return runner->status().linkState == QLatin1String("alive"); }));
    ASSERT_TRUE(waitUntil([&] { return sim.records().size() >= 7; }));
    expectHandshake(sim.records(), 0);
    EXPECT_TRUE(runner->status().connected);

    // No card on the encoder: the PMS may try again.
    ASSERT_NO_FATAL_FAILURE(placeBlankCard(*store, ini, kMifare));
    removeCard(*store);
    Record a = sim.exchange(checkInLine());
    EXPECT_EQ(a.type, "KA");
    EXPECT_EQ(a.value("AS"), "RY") << a.value("CT");
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord")), 0);

    ASSERT_NO_FATAL_FAILURE(placeBlankCard(*store, ini, kMifare));
    // With a blank card, the KR is answered OK and its KC, WS and G# are echoed back. The card
    // gets room 101 and ends tomorrow at 12:00, taken from GD and DT.
    a = sim.exchange(checkInLine());
    ASSERT_EQ(a.value("AS"), "OK") << a.value("CT");
    EXPECT_EQ(a.value("KC"), "1");
    EXPECT_EQ(a.value("WS"), "3");
    EXPECT_EQ(a.value("G#"), "11122");
    const TCardInfo card = readCard();
    EXPECT_EQ(card.Kind[0], CardKindGuest);
    EXPECT_EQ(card.Targets[0], 101);
    EXPECT_EQ(CardTimeToDateTime(card.EndTime), QDateTime(QDate::currentDate().addDays(1), QTime(12, 0)));
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where enoverride = 0 and room = 101 and "
                                   "reservation = ? and rom = ?"),
                    {QStringLiteral("11122"), CardNumberText(card)}),
              1);

    // The check-out is answered with the request's own WS 9. Room 101's row stays, but no row with
    // enoverride = 0 is left.
    a = sim.exchange("KD|WS9|KC1|RN101|G#11122|");
    EXPECT_EQ(a.value("AS"), "OK") << a.value("CT");
    EXPECT_EQ(a.value("WS"), "9");
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where enoverride = 0")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where room = 101")), 1);

    // Closing the simulator's stdin ends it, and it must exit with 0.
    sim.proc.closeWriteChannel();
    ASSERT_TRUE(sim.finished());
    EXPECT_EQ(sim.proc.exitCode(), 0) << sim.err.toStdString();

    // The log has every record in and out, the card number masked.
    const std::string log = readFile(runner->logPath().toStdString());
    EXPECT_NE(log.find("KR|WS3|KC1|RN101|"), std::string::npos);
    EXPECT_NE(log.find("KA|ASOK|"), std::string::npos);
    EXPECT_NE(log.find("$2***"), std::string::npos);
    EXPECT_EQ(log.find(CardNumberText(card).toStdString()), std::string::npos);
}

// The script sends 50 check-outs for rooms 103 and 102 in turn: 102 + i % 2 gives 103 for i = 1.
// Each answer must carry the G# of its request in the same order, and nothing may be left queued.
TEST_P(PmsLinkRun, BurstOfCheckOutsIsAnsweredInOrder) {
    constexpr int kRecords = 50;
    std::string script;
    for (int i = 1; i <= kRecords; ++i)
        script += "KD|WS9|KC1|RN" + std::to_string(102 + i % 2) + "|G#" + std::to_string(i) + "|\n";
    PmsSim sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--script"), QString::fromStdString(scriptFile(script))}));
    startRunner(sim.port);
    ASSERT_TRUE(sim.finished());
    EXPECT_EQ(sim.proc.exitCode(), 0) << sim.err.toStdString();
    const std::vector<Record> answers = sim.answers();
    ASSERT_EQ(answers.size(), static_cast<std::size_t>(kRecords));
    for (int i = 0; i < kRecords; ++i) {
        EXPECT_EQ(answers[static_cast<std::size_t>(i)].value("G#"), std::to_string(i + 1));
        EXPECT_EQ(answers[static_cast<std::size_t>(i)].value("AS"), "NG");
    }
    EXPECT_EQ(runner->status().queued, 0);
}

TEST_P(PmsLinkRun, AnswerOfARequestWhoseConnectionDroppedComesAfterTheReconnect) {
    ASSERT_NO_FATAL_FAILURE(placeBlankCard(*store, ini, kMifare));
    PmsSim sim;
    ASSERT_TRUE(sim.start(
        {QStringLiteral("--script"), QString::fromStdString(scriptFile(checkInLine() + "\n!drop\n!wait\n"))}));
    // The key is made only once the runner has seen the drop: the answer cannot go out on the old
    // connection.
    bool sawDrop = false;
    // The callback blocks until the runner reports being disconnected, then says the encoder is
    // not busy. The key is therefore made only after the drop.
    startRunner(sim.port, [&] {
        sawDrop = waitUntil([&] { return !runner->status().connected; });
        return false;
    });
    ASSERT_TRUE(sim.finished());
    EXPECT_TRUE(sawDrop);
    EXPECT_EQ(sim.proc.exitCode(), 0) << sim.err.toStdString();
    const std::vector<Record> got = sim.records();
    expectHandshake(got, 0);
    expectHandshake(got, 7);
    // Two handshakes of 7 records, then the KA for the KR, give 15 records.
    ASSERT_EQ(got.size(), 15u);
    EXPECT_EQ(got[14].type, "KA");
    EXPECT_EQ(got[14].value("AS"), "OK") << got[14].value("CT");
    EXPECT_EQ(got[14].value("G#"), "11122");
    EXPECT_EQ(readCard().Targets[0], 101);
}

// Without [PMS] settings the service exits with 1 and names what is missing. Once Host and Port
// are set, it links up and answers records. After terminate() it exits normally with 0 and its
// last record is LE. The log goes to logs/pms-yyyyMMdd.log under the home folder.
TEST_P(PmsLinkRun, ServiceCarriesOutRecordsAndEndsWithLeOnSigterm) {
    PmsSim sim;
    ASSERT_TRUE(sim.start());
    QProcess service;
    service.setProgram(QString::fromStdString(binDir() + "/pardova-pms"));
    service.setArguments({QStringLiteral("--home"), QString::fromStdString(folder->dir().path())});

    // Without [PMS] the service says what is missing.
    service.start();
    ASSERT_TRUE(waitUntil([&] { return service.state() == QProcess::NotRunning; }));
    EXPECT_EQ(service.exitCode(), 1);
    EXPECT_TRUE(service.readAllStandardError().contains("[PMS] Host is missing"));

    folder->setSetting("PMS", "Host", "127.0.0.1");
    folder->setSetting("PMS", "Port", std::to_string(sim.port));
    service.start();
    ASSERT_TRUE(waitUntil([&] { return sim.records().size() >= 7; })) << service.readAllStandardError().toStdString();
    expectHandshake(sim.records(), 0);
    const Record a = sim.exchange("KD|WS9|KC1|RN102|G#5|");
    EXPECT_EQ(a.value("AS"), "NG") << a.value("CT");
    EXPECT_EQ(a.value("G#"), "5");

    service.terminate();
    ASSERT_TRUE(waitUntil([&] { return service.state() == QProcess::NotRunning; }));
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0);
    EXPECT_EQ(sim.records().back().type, "LE");
    const std::string log = readFile(folder->dir().file(
        "logs/pms-" + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString() + ".log"));
    EXPECT_NE(log.find("KD|WS9|KC1|RN102|G#5|"), std::string::npos);
}

// Every PmsLinkRun test runs once on SQLite and once on PostgreSQL, and backendName names the two
// instances.
INSTANTIATE_TEST_SUITE_P(Backends, PmsLinkRun, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL), backendName);

}  // namespace
