// Times the room board on a hotel of 2,000 rooms in 20 buildings with 2,000 guests staying, with
// no history, then 200,000 and 1,000,000 closed stays behind them: the board's query beside the
// same statement through the database's own C interface, the full redraw with its painting, and
// the redraw after one room changed. Minimum / median of nine rounds. Figures only; nothing is
// asserted.
//
//   pardova-bench-board [--server host:port]    (PostgreSQL as user postgres; default: SQLite)
//   PARDOVA_BENCH_PLAN=1         also prints SQLite's plan of the active stays' statement
//   PARDOVA_BENCH_QUERY_LOOP=1   runs the board's query 500 times and nothing else (for a profiler)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <sqlite3.h>
#ifdef PARDOVA_BENCH_LIBPQ
#include <libpq-fe.h>
#endif

#include "IniFile.h"
#include "Language.h"
#include "UserPrompt.h"
#include "app/core/Database.h"
#include "app/core/LockDb.h"
#include "app/core/ProgramHome.h"
#include "app/core/RoomState.h"
#include "app/core/Settings.h"
#include "app/stays/RoomBoard.h"
#include "gui/MainWindow.h"

using namespace pardova;

namespace {

bool run(QSqlQuery &q, const QVariantList &values) {
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (q.exec()) return true;
    std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
    return false;
}

// Closed stays spread over the hotel's rooms and the past years, written by one statement each
// batch (the database makes the rows itself).
bool fill(int closedStays) {
    const bool sqlite = dm->dialect().isSQLite();
    const QString sql =
        sqlite ? QStringLiteral(
                     "WITH RECURSIVE n(i) AS (SELECT ? UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) "
                     "INSERT INTO guestinrecord (guestname, guestid, room, rom, guestintime, guestleavetime, "
                     "leavetime, enoverride, inputuser, inputtime) SELECT 'Former guest', 'P' || i, "
                     "(i % 20 + 1) * 1000 + (i / 20 % 10 + 1) * 10 + i / 200 % 10, printf('%08x', i), "
                     "strftime('%Y-%m-%dT%H:%M:%S.000', 'now', '-' || (i / 50 + 2) || ' days'), "
                     "strftime('%Y-%m-%dT%H:%M:%S.000', 'now', '-' || (i / 50 + 1) || ' days'), "
                     "strftime('%Y-%m-%dT%H:%M:%S.000', 'now', '-' || (i / 50 + 1) || ' days'), 1, 'SYSTEM', "
                     "strftime('%Y-%m-%dT%H:%M:%S.000', 'now', '-' || (i / 50 + 2) || ' days') FROM n")
               : QStringLiteral(
                     "INSERT INTO guestinrecord (guestname, guestid, room, rom, guestintime, guestleavetime, "
                     "leavetime, enoverride, inputuser, inputtime) SELECT 'Former guest', 'P' || i, "
                     "(i % 20 + 1) * 1000 + (i / 20 % 10 + 1) * 10 + i / 200 % 10, lpad(to_hex(i), 8, '0'), "
                     "localtimestamp - (i / 50 + 2) * interval '1 day', localtimestamp - (i / 50 + 1) * interval "
                     "'1 day', localtimestamp - (i / 50 + 1) * interval '1 day', 1, 'SYSTEM', "
                     "localtimestamp - (i / 50 + 2) * interval '1 day' FROM generate_series(?::int, ?::int - 1) i");
    static int written = 0;
    for (int from = written; from < written + closedStays; from += 100000) {
        QSqlQuery q(dm->conn());
        if (!q.prepare(sql) || !run(q, {from, std::min(from + 100000, written + closedStays)})) return false;
    }
    written += closedStays;
    QSqlQuery(dm->conn()).exec(sqlite ? QStringLiteral("PRAGMA optimize") : QStringLiteral("analyze"));
    return true;
}

// The benchmark's own server database is made afresh on every run.
void dropServerDatabase() {
    const DbConnectionSettings s = DbConnectionSettings::read();
    if (s.ConnType != 1) return;
    PrivateConnection master(s.dialect());
    if (!OpenConnection(master.db(), s, QStringLiteral("postgres"), nullptr)) return;
    QSqlQuery(master.db()).exec(QStringLiteral("drop database if exists pardova_bench_board with (force)"));
}

bool hotel() {
    QSqlDatabase db = dm->conn();
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into building (building_id, building_name) values (?, ?)"));
    for (int b = 9; b <= 20; ++b)
        if (!run(q, {b, QString::number(b)})) return false;
    q.exec(QStringLiteral("select min(ID) from roomtype"));
    const int type = q.next() ? q.value(0).toInt() : 1;
    QSqlQuery room(db), stay(db);
    room.prepare(
        QStringLiteral("insert into roominfo (room, building, floor, district, roomtype, roomstate) "
                       "values (?, ?, ?, ?, ?, ?)"));
    stay.prepare(
        QStringLiteral("insert into guestinrecord (guestname, guestid, room, rom, guestintime, guestleavetime, "
                       "enoverride, inputuser, inputtime) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const QDateTime now = QDateTime::currentDateTime();
    int n = 0;
    for (int b = 1; b <= 20; ++b)
        for (int f = 1; f <= 10; ++f)
            for (int r = 0; r < 10; ++r, ++n) {
                const int number = b * 1000 + f * 10 + r;
                if (!run(room, {number, b, f, 1, type, n % 5})) return false;
                if (!run(stay, {QStringLiteral("Guest %1").arg(n), QStringLiteral("P%1").arg(n), number,
                                QStringLiteral("A%1").arg(n, 7, 16, QLatin1Char('0')), now.addDays(-1), now.addDays(1),
                                0, QStringLiteral("SYSTEM"), now}))
                    return false;
            }
    return db.commit();
}

struct Figures {
    qint64 min = 0, median = 0;
};
Figures figures(std::vector<qint64> ns) {
    std::sort(ns.begin(), ns.end());
    return {ns.front(), ns[ns.size() / 2]};
}
QString ms(const Figures &f) {
    return QStringLiteral("%1 / %2 ms").arg(f.min / 1e6, 6, 'f', 2).arg(f.median / 1e6, 6, 'f', 2);
}

// The board's statement through the database's own C interface, every value read as text: what
// the query costs without the program around it.
qint64 bareQuery(const QString &statement) {
    QElapsedTimer t;
    const QByteArray sql = statement.toUtf8();
    if (dm->dialect().isSQLite()) {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(dm->conn().databaseName()).constData(), &db, SQLITE_OPEN_READONLY,
                            nullptr) != SQLITE_OK)
            return -1;
        sqlite3_exec(db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
        // Warm, as the program's own connection is.
        for (int round = 0; round < 2; ++round) {
            t.start();
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr);
            size_t bytes = 0;
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(st); ++c) {
                    const unsigned char *v = sqlite3_column_text(st, c);
                    if (v) bytes += std::string(reinterpret_cast<const char *>(v)).size();
                }
            }
            sqlite3_finalize(st);
        }
        const qint64 took = t.nsecsElapsed();
        sqlite3_close(db);
        return took;
    }
#ifdef PARDOVA_BENCH_LIBPQ
    const QSqlDatabase c = dm->conn();
    const QByteArray info = QStringLiteral("host=%1 port=%2 user=%3 dbname=%4")
                                .arg(c.hostName())
                                .arg(c.port())
                                .arg(c.userName(), c.databaseName())
                                .toUtf8();
    PGconn *pg = PQconnectdb(info.constData());
    if (PQstatus(pg) != CONNECTION_OK) {
        PQfinish(pg);
        return -1;
    }
    qint64 took = -1;
    for (int round = 0; round < 2; ++round) {
        t.start();
        PGresult *r = PQexec(pg, sql.constData());
        size_t bytes = 0;
        for (int row = 0; row < PQntuples(r); ++row)
            for (int col = 0; col < PQnfields(r); ++col)
                bytes += std::string(PQgetvalue(r, row, col)).size();
        PQclear(r);
        took = t.nsecsElapsed();
    }
    PQfinish(pg);
    return took;
#else
    return -1;
#endif
}

void measure(const char *label, TMainForm &form) {
    // Nine rounds of each: the query through the program, the same statements bare, the whole
    // redraw with its painting (the board shown afresh), one room changed by this desk (named by
    // its announcement) and one changed by another desk (the whole board read again).
    std::vector<qint64> query, bare, redraw, oneRoom, otherDesk;
    QWidget *board = form.findChild<QWidget *>(QStringLiteral("Room_DetailsView"));
    {  // one round untimed: the caches warm, as on a desk that has shown the board before
        std::vector<BoardRow> rows;
        ReadRoomBoard({}, rows);
        bareQuery(ActiveStaysStatement({}));
        bareQuery(BoardStatement({}));
    }
    for (int i = 0; i < 9; ++i) {
        std::vector<BoardRow> rows;
        QElapsedTimer t;
        t.start();
        ReadRoomBoard({}, rows);
        query.push_back(t.nsecsElapsed());
        bare.push_back(bareQuery(ActiveStaysStatement({})) + bareQuery(BoardStatement({})));

        form.boardModel()->setRows({});
        t.restart();
        form.SetRoom_LV();
        board->repaint();
        redraw.push_back(t.nsecsElapsed());

        // A check-in at this desk names its room: that room alone is read and redrawn.
        auto renameGuest = [&](int round) {
            QSqlQuery(dm->conn())
                .exec(QStringLiteral("update guestinrecord set guestname = 'Guest %1' where room = 1011 "
                                     "and enoverride = 0")
                          .arg(round));
        };
        renameGuest(2 * i);
        t.restart();
        NotifyRoomsChanged({1011});
        form.Timer1Timer();
        board->repaint();
        oneRoom.push_back(t.nsecsElapsed());
        // A change another desk made: the whole board is read, one row redrawn.
        renameGuest(2 * i + 1);
        t.restart();
        form.SetRoom_LV();
        board->repaint();
        otherDesk.push_back(t.nsecsElapsed());
    }
    const Figures q = figures(query), b = figures(bare), r = figures(redraw), o = figures(oneRoom),
                  d = figures(otherDesk);
    if (qEnvironmentVariableIsSet("PARDOVA_BENCH_PLAN") && dm->dialect().isSQLite()) {
        QSqlQuery plan(dm->conn());
        plan.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + ActiveStaysStatement({}));
        while (plan.next())
            std::printf("  plan: %s\n", qPrintable(plan.value(3).toString()));
    }
    std::printf("%-26s %5d entries\n", label, form.boardModel()->rowCount());
    std::printf("  query           %s   bare %s   ratio %.2f (median)\n", qPrintable(ms(q)), qPrintable(ms(b)),
                b.median > 0 ? double(q.median) / double(b.median) : 0.0);
    std::printf("  full redraw     %s   (with painting)\n", qPrintable(ms(r)));
    std::printf("  one room        %s   (named by the change)\n", qPrintable(ms(o)));
    std::printf("  whole board     %s   (one room changed at another desk)\n", qPrintable(ms(d)));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = QApplication::arguments();
    QTemporaryDir home;
    ProgramHome::set(home.path());
    QDir().mkpath(home.path() + QStringLiteral("/db"));
    const int server = args.indexOf(QStringLiteral("--server"));
    if (server > 0 && server + 1 < args.size()) {
        IniFile ini(QFile::encodeName(ProgramHome::settingsPath()).toStdString());
        ini.writeString("Client Config", "ConnType", "1");
        ini.writeString("Client Config", "ServerName", args.at(server + 1).toStdString());
        ini.writeString("Client Config", "UserName", "postgres");
        ini.writeString("Client Config", "DbName", "pardova_bench_board");
    }
    LanguageEnvironment env;
    env.databasePath = home.filePath(QStringLiteral("db/Language.db"));
    setLanguageEnvironment(env);

    StderrUserPrompt prompt;
    dropServerDatabase();
    if (!CreateLockDb(prompt)) return 1;
    ReadLockSystemInfo(LockSystemInfo);
    dm = new Tdm;
    QString error;
    if (!ConnectLockDb(prompt, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    LockSystemInfo.OperatorID = QStringLiteral("SYSTEM");
    LockSystemInfo.OperatorGroupID = 0;
    std::printf("room board, %s\n", dm->dialect().isSQLite() ? "SQLite" : "PostgreSQL");
    if (!hotel()) return 1;
    if (qEnvironmentVariableIsSet("PARDOVA_BENCH_QUERY_LOOP")) {  // for a profiler: the board's query alone
        for (int i = 0; i < 500; ++i) {
            std::vector<BoardRow> rows;
            ReadRoomBoard({}, rows);
        }
        return 0;
    }
    TMainForm form;
    form.resize(1280, 720);
    form.setViewStyle(3);
    form.show();
    measure("2,000 rooms, 2,000 stays", form);
    if (!fill(200000)) return 1;
    measure("+ 200,000 closed stays", form);
    if (!fill(800000)) return 1;
    measure("+ 1,000,000 closed stays", form);
    delete dm;
    dm = nullptr;
    dropServerDatabase();
    return 0;
}
