// Times how soon one desk's board shows what another desk changed on the same PostgreSQL
// database: from the moment desk A's commit of a check-in or check-out returned to the end of
// desk B's reading of the room its notification named. Desk A is a process of its own (this
// program started again with --desk-a), so the change travels the real way between two desks; it
// changes a stay as the desks do, no card written: one unit of work that holds the room's row,
// adds or closes the stay and ends with the change counter and the notification
// (NotifyRoomsChanged). Desk B is this process: the data module, a RoomChangeWatcher listening
// over its own connection, and a board that reads the rooms named once the current event is
// done, as the main window's board does. Both processes stamp their moments on the machine's
// monotonic clock, which they share.
//
// Four rooms, 200 rounds (check-in and check-out by turns, after one untimed pass of each over the
// rooms); count, median, 95th percentile and maximum in ms, of the whole and of its two parts:
// "told" (desk A's commit returned to desk B's announcement; below zero when the server's
// notification reached desk B before the commit's answer reached desk A) and "read" (announcement
// to the rows read), and desk A's commit itself (sent to returned). Figures only; nothing is
// asserted.
//
//   pardova-bench-desks [--server host:port]    (PostgreSQL as user postgres; without --server the
//                                                 server of PARDOVA_TEST_PG; without either it skips)
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QHash>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "IniFile.h"
#include "UserPrompt.h"
#include "app/core/Database.h"
#include "app/core/LockDb.h"
#include "app/core/ProgramHome.h"
#include "app/core/RoomChangeWatcher.h"
#include "app/core/RoomState.h"
#include "app/core/Settings.h"
#include "app/stays/RoomBoard.h"

using namespace pardova;

namespace {

constexpr int kRounds = 200;
const QList<int> kRooms{101, 305, 508, 910};  // the rooms desk A changes, in a hotel of 100 rooms
constexpr int kRoundTimeoutMs = 5000;         // a round not seen by then counts as missed

// Nanoseconds on the monotonic clock, the same in every process of the machine.
qint64 now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool connectDataModule() {
    StderrUserPrompt prompt;
    ReadLockSystemInfo(LockSystemInfo);
    dm = new Tdm;
    QString error;
    if (!ConnectLockDb(prompt, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    LockSystemInfo.OperatorID = QStringLiteral("SYSTEM");
    LockSystemInfo.OperatorGroupID = 0;
    return true;
}

// Desk A: reads "in ROOM ROUND" and "out ROOM ROUND" from its standard input, one a line, until
// it ends; answers each with "ROUND SENT COMMITTED" (the moments its commit was sent and returned,
// in nanoseconds) or "ROUND error TEXT".
int deskA() {
    if (!connectDataModule()) return 1;
    // Told right after the commit returned, before anything else of the unit's aftermath.
    qint64 sent = 0, committed = 0;
    QObject::connect(&RoomStateNotifier::instance(), &RoomStateNotifier::roomsChanged,
                     [&committed](const QList<int> &) { committed = now(); });
    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList words = QString::fromStdString(line).split(u' ', Qt::SkipEmptyParts);
        if (words.size() != 3) break;
        const bool checkIn = words.at(0) == QLatin1StringView("in");
        const int room = words.at(1).toInt();
        const int round = words.at(2).toInt();
        const QDateTime at = QDateTime::currentDateTime();
        sent = committed = 0;
        try {
            RunInWriteTransaction([&] {
                LockRoomRows({room});
                if (checkIn) {
                    RunQuery(QStringLiteral("insert into guestinrecord (guestname, guestid, room, rom, guestintime, "
                                            "guestleavetime, enoverride, inputuser, inputtime) "
                                            "values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                             {QStringLiteral("Guest %1").arg(round), QStringLiteral("P%1").arg(round), room,
                              QStringLiteral("D%1").arg(round, 7, 16, QLatin1Char('0')), at, at.addDays(1), 0,
                              QStringLiteral("SYSTEM"), at});
                } else {
                    RunQuery(QStringLiteral("update guestinrecord set enoverride = 1, leavetime = ? "
                                            "where room = ? and enoverride = 0"),
                             {at, room});
                }
                NotifyRoomsChanged({room});
                // After the change's own last statements: the moment the commit goes out.
                BeforeCommit([&sent] { sent = now(); });
            });
            std::printf("%d %lld %lld\n", round, static_cast<long long>(sent), static_cast<long long>(committed));
        } catch (const DbError &e) {
            std::printf("%d error %s\n", round, qPrintable(e.message()));
        }
        std::fflush(stdout);
    }
    delete dm;
    dm = nullptr;
    return 0;
}

// The benchmark's own server database is made afresh on every run.
void dropServerDatabase() {
    const DbConnectionSettings s = DbConnectionSettings::read();
    if (s.ConnType != 1) return;
    PrivateConnection master(s.dialect());
    if (!OpenConnection(master.db(), s, QStringLiteral("postgres"), nullptr)) return;
    QSqlQuery(master.db()).exec(QStringLiteral("drop database if exists pardova_bench_desks with (force)"));
}

// 100 rooms on ten floors of building 1; every other room has a guest, the rooms desk A changes
// start free.
bool hotel() {
    try {
        RunInTransaction([] {
            QSqlQuery types = RunQuery(QStringLiteral("select min(ID) from roomtype"));
            const int type = types.next() ? types.value(0).toInt() : 1;
            const QDateTime at = QDateTime::currentDateTime();
            for (int floor = 1; floor <= 10; ++floor)
                for (int r = 1; r <= 10; ++r) {
                    const int room = floor * 100 + r;
                    RunQuery(QStringLiteral("insert into roominfo (room, building, floor, district, roomtype, "
                                            "roomstate) values (?, ?, ?, ?, ?, ?)"),
                             {room, 1, floor, 1, type, 0});
                    if (r % 2 == 0 || kRooms.contains(room)) continue;
                    RunQuery(QStringLiteral("insert into guestinrecord (guestname, guestid, room, rom, guestintime, "
                                            "guestleavetime, enoverride, inputuser, inputtime) "
                                            "values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                             {QStringLiteral("Guest %1").arg(room), QStringLiteral("P%1").arg(room), room,
                              QStringLiteral("A%1").arg(room, 7, 16, QLatin1Char('0')), at.addDays(-1), at.addDays(1),
                              0, QStringLiteral("SYSTEM"), at.addDays(-1)});
                }
        });
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return false;
    }
    return true;
}

// Desk B's board: an announcement is read once the current event is done, several in a row
// together, the rooms named alone (everything when one names none).
class Board : public QObject {
public:
    Board() { connect(&RoomStateNotifier::instance(), &RoomStateNotifier::roomsChanged, this, &Board::told); }

    // What the round waits for: `room` read with a guest (check-in) or without (check-out).
    void expect(int room, bool occupied) {
        room_ = room;
        occupied_ = occupied;
        toldAt_ = readAt_ = 0;
    }
    qint64 toldAt() const { return toldAt_; }
    qint64 readAt() const { return readAt_; }
    int staleReads() const { return staleReads_; }
    int failedReads() const { return failedReads_; }

private:
    void told(const QList<int> &rooms) {
        const qint64 at = now();
        if (toldAt_ == 0 && (rooms.isEmpty() || rooms.contains(room_))) toldAt_ = at;
        if (rooms.isEmpty() || (queued_ && pending_.isEmpty())) {
            pending_.clear();
        } else {
            for (int room : rooms)
                if (!pending_.contains(room)) pending_ << room;
        }
        if (queued_) return;
        queued_ = true;
        QTimer::singleShot(0, this, &Board::read);
    }

    void read() {
        queued_ = false;
        BoardFilter filter;
        filter.rooms = pending_;
        pending_.clear();
        std::vector<BoardRow> rows;
        if (!ReadRoomBoard(filter, rows)) {
            ++failedReads_;
            return;
        }
        const qint64 at = now();
        if (readAt_ != 0) return;
        bool seen = false, occupied = false;
        for (const BoardRow &row : rows)
            if (row.room == room_) {
                seen = true;
                occupied = occupied || row.occupied;
            }
        if (!seen) return;
        if (occupied == occupied_)
            readAt_ = at;
        else
            ++staleReads_;  // told before the change could be read: a fault of the path
    }

    int room_ = 0;
    bool occupied_ = false;
    qint64 toldAt_ = 0, readAt_ = 0;
    bool queued_ = false;
    QList<int> pending_;
    int staleReads_ = 0, failedReads_ = 0;
};

// Desk A's answer for one round: when its commit was sent and when it returned (ns); the round
// failed there when `committed` is 0.
struct Commit {
    qint64 sent = 0, committed = 0;
};

class DeskA {
public:
    bool start(const QString &home) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine()) {
                const QStringList words = QString::fromUtf8(process_.readLine()).trimmed().split(u' ');
                if (words.size() < 2) continue;
                const int round = words.at(0).toInt();
                if (words.at(1) == QLatin1StringView("error")) {
                    std::fprintf(stderr, "desk A, round %d: %s\n", round, qPrintable(words.mid(2).join(u' ')));
                    commits_[round] = {};
                } else if (words.size() == 3) {
                    commits_[round] = {words.at(1).toLongLong(), words.at(2).toLongLong()};
                }
            }
        });
        process_.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--desk-a"), QStringLiteral("--home"), home});
        return process_.waitForStarted(10000);
    }
    void send(bool checkIn, int room, int round) {
        process_.write(QStringLiteral("%1 %2 %3\n")
                           .arg(checkIn ? QStringLiteral("in") : QStringLiteral("out"))
                           .arg(room)
                           .arg(round)
                           .toLatin1());
    }
    std::optional<Commit> answer(int round) const {
        const auto found = commits_.constFind(round);
        if (found == commits_.constEnd()) return std::nullopt;
        return *found;
    }
    bool running() const { return process_.state() == QProcess::Running; }
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }

private:
    QProcess process_;
    QHash<int, Commit> commits_;
};

struct Figures {
    qsizetype count = 0;
    double median = 0, p95 = 0, max = 0;  // ms
};
// Nearest rank: the value below which the given share of the rounds lies.
Figures figures(std::vector<qint64> ns) {
    Figures f;
    f.count = qsizetype(ns.size());
    if (ns.empty()) return f;
    std::sort(ns.begin(), ns.end());
    auto rank = [&](double share) {
        const size_t r = size_t(std::ceil(share * double(ns.size())));
        return double(ns[std::clamp<size_t>(r, 1, ns.size()) - 1]) / 1e6;
    };
    f.median = rank(0.5);
    f.p95 = rank(0.95);
    f.max = double(ns.back()) / 1e6;
    return f;
}
void print(const char *label, const Figures &f) {
    std::printf("  %-22s %4lld rounds   median %7.2f ms   p95 %7.2f ms   max %7.2f ms\n", label,
                static_cast<long long>(f.count), f.median, f.p95, f.max);
}

// The rounds, once desk B listens and desk A runs; 0 when every round was seen through.
int measure(DeskA &deskA, Board &board) {
    std::printf("desks, PostgreSQL (desk A a process of its own, desk B listening)\n");
    std::fflush(stdout);
    std::vector<qint64> total, told, read, commit;
    int missed = 0;
    // Round r changes room kRooms[r % 4]; the first pass over the rooms checks in, the next checks
    // out, and so on. The first two passes warm both desks up and are not counted.
    const int warmUp = 2 * int(kRooms.size());
    for (int r = 0; r < warmUp + kRounds; ++r) {
        const int room = kRooms.at(r % kRooms.size());
        const bool checkIn = (r / kRooms.size()) % 2 == 0;
        board.expect(room, checkIn);
        deskA.send(checkIn, room, r);
        const QDeadlineTimer deadline(kRoundTimeoutMs);
        std::optional<Commit> answer;
        while (!deadline.hasExpired() && deskA.running()) {
            answer = deskA.answer(r);
            if (answer && (answer->committed == 0 || board.readAt() != 0)) break;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        if (!answer || answer->committed == 0 || board.readAt() == 0) {
            if (r >= warmUp) ++missed;
            if (!deskA.running()) break;
            continue;
        }
        if (r < warmUp) continue;
        total.push_back(board.readAt() - answer->committed);
        told.push_back(board.toldAt() - answer->committed);
        read.push_back(board.readAt() - board.toldAt());
        commit.push_back(answer->committed - answer->sent);
    }
    std::printf("  %d rounds over %lld rooms, check-in and check-out by turns\n", kRounds,
                static_cast<long long>(kRooms.size()));
    print("commit to board read", figures(total));
    print("  commit to told", figures(told));
    print("  told to read", figures(read));
    print("desk A's commit", figures(commit));
    if (missed || board.staleReads() || board.failedReads())
        std::printf("  missed rounds %d, reads without the change %d, failed reads %d\n", missed, board.staleReads(),
                    board.failedReads());
    std::fflush(stdout);
    return missed == 0 ? 0 : 1;
}

int deskB(const QString &server) {
    QTemporaryDir home;
    ProgramHome::set(home.path());
    QDir().mkpath(home.path() + QStringLiteral("/db"));
    {
        IniFile ini(QFile::encodeName(ProgramHome::settingsPath()).toStdString());
        ini.writeString("Client Config", "ConnType", "1");
        ini.writeString("Client Config", "ServerName", server.toStdString());
        ini.writeString("Client Config", "UserName", "postgres");
        ini.writeString("Client Config", "DbName", "pardova_bench_desks");
    }
    StderrUserPrompt prompt;
    dropServerDatabase();
    if (!CreateLockDb(prompt) || !connectDataModule()) return 1;
    int result = 1;
    {
        DeskA deskA;
        RoomChangeWatcher watcher;
        Board board;
        if (hotel()) {
            watcher.start();
            if (!watcher.listening())
                std::fprintf(stderr, "desk B does not listen on the server\n");
            else if (!deskA.start(home.path()))
                std::fprintf(stderr, "desk A did not start\n");
            else
                result = measure(deskA, board);
        }
        deskA.stop();
    }
    delete dm;
    dm = nullptr;
    dropServerDatabase();
    return result;
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    if (args.contains(QStringLiteral("--desk-a"))) {
        ProgramHome::initialise(args);
        return deskA();
    }
    const int at = args.indexOf(QStringLiteral("--server"));
    QString server = at > 0 && at + 1 < args.size() ? args.at(at + 1) : qEnvironmentVariable("PARDOVA_TEST_PG");
    if (server.isEmpty()) {
        std::printf("desks: skipped, no PostgreSQL server (--server host:port or PARDOVA_TEST_PG=host:port)\n");
        return 0;
    }
    return deskB(server);
}
