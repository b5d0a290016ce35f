// Times the room board's full redraw (the board's query and filling the main window's view) on
// a hotel of 2,000 rooms in 20 buildings with 2,000 guests staying, first with no history and
// then with 200,000 closed stays behind them. Figures only; nothing is asserted.
//
//   pardova-bench-board [--server host:port]    (PostgreSQL as user postgres; default: SQLite)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

#include "IniFile.h"
#include "Language.h"
#include "UserPrompt.h"
#include "app/core/Database.h"
#include "app/core/LockDb.h"
#include "app/core/ProgramHome.h"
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

bool fill(int closedStays) {
    QSqlDatabase db = dm->conn();
    db.transaction();
    QSqlQuery stay(db);
    stay.prepare(
        QStringLiteral("insert into guestinrecord (guestname, guestid, room, rom, guestintime, guestleavetime, "
                       "leavetime, enoverride, inputuser, inputtime) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < closedStays; ++i) {
        const int room = (i % 20 + 1) * 1000 + (i / 20 % 10 + 1) * 10 + i / 200 % 10;
        const QDateTime in = now.addDays(-(i / 50) - 2);
        if (!run(stay, {QStringLiteral("Former guest"), QStringLiteral("P%1").arg(i), room,
                        QStringLiteral("%1").arg(i, 8, 16, QLatin1Char('0')), in, in.addDays(1), in.addDays(1), 1,
                        QStringLiteral("SYSTEM"), in}))
            return false;
    }
    return db.commit();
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

void measure(const char *label, TMainForm &form) {
    // The logic alone, then the whole redraw as the window does it; best of five.
    qint64 query = -1, redraw = -1;
    for (int i = 0; i < 5; ++i) {
        std::vector<BoardRow> rows;
        QElapsedTimer t;
        t.start();
        ReadRoomBoard({}, rows);
        const qint64 q = t.nsecsElapsed();
        t.restart();
        form.SetRoom_LV();
        const qint64 r = t.nsecsElapsed();
        if (query < 0 || q < query) query = q;
        if (redraw < 0 || r < redraw) redraw = r;
    }
    std::printf("%-34s %6d entries   query %8.2f ms   full redraw %8.2f ms\n", label, form.boardModel()->rowCount(),
                query / 1e6, redraw / 1e6);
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
    TMainForm form;
    measure("2,000 rooms, 2,000 stays", form);
    if (!fill(200000)) return 1;
    QSqlQuery(dm->conn()).exec(QStringLiteral("analyze"));  // fresh statistics, as a running database has
    measure("+ 200,000 closed stays", form);
    delete dm;
    dm = nullptr;
    dropServerDatabase();
    return 0;
}
