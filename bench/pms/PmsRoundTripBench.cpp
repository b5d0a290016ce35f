// What the PMS link adds to a check-in: the time from a KR written by the PMS to its KA read back
// by the PMS (over TCP on 127.0.0.1, through the runner, its queue, its worker thread for the card
// calls and its log), against the same check-in handed directly to the key service. Both run on
// the simulated encoder and an SQLite lock database in a temporary program folder; a blank card
// is laid on the encoder before each and the stay is checked out after it, outside the time.
// Figures only; nothing is asserted.
//
//   pardova-bench-pms-roundtrip [--benchmark_filter=...]   (the options of Google Benchmark)
//
// Counters: link_ms and direct_ms (mean per check-in), ratio = link / direct (the goal is 1.05
// at most).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <chrono>
#include <memory>

#include "UserPrompt.h"
#include "app/core/Database.h"
#include "app/core/LockDb.h"
#include "app/core/Settings.h"
#include "app/pms/KeyService.h"
#include "app/pms/PmsRunner.h"
#include "tests/support/DbFixture.h"
#include "tests/support/SimEncoderCards.h"

using namespace pardova;
using namespace pardova::pms;
using Clock = std::chrono::steady_clock;

namespace {

bool waitUntil(const std::function<bool()> &done) {
    QDeadlineTimer deadline(30000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

std::string yymmdd(const QDate &d) {
    return d.toString(QStringLiteral("yyMMdd")).toStdString();
}

Record checkIn() {
    Record r{"KR", {}};
    r.set("WS", "3").set("KC", "1").set("RN", "101").set("KT", "N").set("GA", yymmdd(QDate::currentDate()));
    r.set("GD", yymmdd(QDate::currentDate().addDays(1))).set("DT", "12:00").set("G#", "11122").set("GN", "Smith");
    return r;
}

Record checkOut() {
    Record r{"KD", {}};
    r.set("WS", "3").set("KC", "1").set("RN", "101").set("G#", "11122");
    return r;
}

// The PMS's end of the link: LS on the connection, LA for the lock system's LA; the frames read.
class FakePms {
public:
    FakePms() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            peer = server.nextPendingConnection();
            peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            QObject::connect(peer, &QTcpSocket::readyRead, [this] {
                const QByteArray bytes = peer->readAll();
                for (const Frame &f : reader.feed(std::string_view(bytes.constData(), bytes.size()))) {
                    if (f.record.type == "LA" && !alive) {
                        alive = true;
                        peer->write(QByteArray::fromStdString(writeRecord(Record{"LA", {}})));
                    } else if (f.record.type == "KA") {
                        answers.push_back(f.record);
                    }
                }
            });
            peer->write(QByteArray::fromStdString(writeRecord(Record{"LS", {}})));
        });
    }
    QTcpServer server;
    QTcpSocket *peer = nullptr;
    FrameReader reader;
    bool alive = false;
    std::vector<Record> answers;
};

void checkInRoundTrip(benchmark::State &state) {
    test::ProgramFolder folder(DbKind::SQLite);
    StderrUserPrompt prompt;
    if (!CreateLockDb(prompt)) return state.SkipWithError("no lock database");
    ReadLockSystemInfo(LockSystemInfo);
    if (!dm) dm = new Tdm;
    if (!ConnectLockDb(prompt)) return state.SkipWithError("no connection to the lock database");
    LockSystemInfo.OperatorID = QStringLiteral("SYSTEM");
    LockSystemInfo.LeaveTime = QTime(12, 0);
    QSqlQuery(dm->conn()).exec(QStringLiteral("insert into roominfo (room, building, floor) values (101, 1, 1)"));
    const std::string ini = folder.dir().file("Pardova.ini");
    sim::CardStore store(folder.dir().file("sim"));
    store.create();

    DirectCardRunner direct;
    KeyService keys(direct);
    FakePms pms;
    PmsRunnerOptions options;
    options.logDir = folder.path(QStringLiteral("logs"));
    PmsRunner runner(PmsSettings{QStringLiteral("127.0.0.1"), pms.server.serverPort(), {}, {}}, options);
    runner.start();
    if (!waitUntil([&] { return runner.status().linkState == QLatin1String("alive"); }))
        return state.SkipWithError("the link did not start");

    double linkSeconds = 0, directSeconds = 0;
    for (auto _ : state) {
        // Directly.
        test::placeBlankCard(store, ini, test::kMifare);
        Clock::time_point t0 = Clock::now();
        Record answer = keys.handle(checkIn());
        directSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        if (answer.value("AS") != "OK") return state.SkipWithError(("direct: " + answer.value("CT")).c_str());
        keys.handle(checkOut());

        // Through the link.
        test::placeBlankCard(store, ini, test::kMifare);
        const std::size_t before = pms.answers.size();
        t0 = Clock::now();
        pms.peer->write(QByteArray::fromStdString(writeRecord(checkIn())));
        if (!waitUntil([&] { return pms.answers.size() > before; })) return state.SkipWithError("no answer");
        const double link = std::chrono::duration<double>(Clock::now() - t0).count();
        linkSeconds += link;
        state.SetIterationTime(link);
        if (pms.answers.back().value("AS") != "OK")
            return state.SkipWithError(("link: " + pms.answers.back().value("CT")).c_str());
        keys.handle(checkOut());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["link_ms"] = linkSeconds * 1000 / n;
    state.counters["direct_ms"] = directSeconds * 1000 / n;
    state.counters["ratio"] = directSeconds > 0 ? linkSeconds / directSeconds : 0;
}

}  // namespace

BENCHMARK(checkInRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
