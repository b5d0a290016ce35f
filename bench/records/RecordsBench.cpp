// Times the record queries on years of history: the guest query over 1,000,000 stays spread over
// about three years (a month's check-in range with a part of the name, and the same month
// without a name), and storing the 801 opening records of one full data card. Minimum / median
// of nine rounds. Figures only; nothing is asserted.
//
//   pardova-bench-records [--server host:port]    (PostgreSQL as user postgres; default: SQLite)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "IniFile.h"
#include "UserPrompt.h"
#include "app/cards/OpeningRecords.h"
#include "app/core/Database.h"
#include "app/core/LockDb.h"
#include "app/core/ProgramHome.h"
#include "app/core/Settings.h"
#include "app/stays/GuestQuery.h"

using namespace pardova;

namespace {

// A million stays are written by fill in ten statements of 100,000. Stay i arrives i / 1000 + 2
// days back, so the oldest, i = 999,999, arrived 1001 days ago.
constexpr int kStays = 1000000;
constexpr int kStaysPerDay = 1000;  // about three years of a large hotel

// Closed stays written by the database itself, 100,000 a statement: guest "Guest <i>", arrived
// i / 1000 + 2 days ago at hour i % 24, left a day later.
bool fill() {
    // The dialect picks one of two statements. SQLite counts with a recursive CTE and PostgreSQL
    // with generate_series, and both give the half-open range from the first bound value up to the
    // second. Example: stay 2500 is "Guest 2500", "P2500", room 501 and rom 000009c4; it arrived
    // at 04:00 four days ago and left three days ago.
    const bool sqlite = dm->dialect().isSQLite();
    const QString sql =
        sqlite ? QStringLiteral(
                     "WITH RECURSIVE n(i) AS (SELECT ? UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) "
                     "INSERT INTO guestinrecord (guestname, guestid, room, rom, guestintime, guestleavetime, "
                     "leavetime, enoverride, inputuser, inputtime) SELECT 'Guest ' || i, 'P' || i, i % 2000 + 1, "
                     "printf('%08x', i), "
                     "strftime('%Y-%m-%dT%H:00:00.000', 'now', '-' || (i / 1000 + 2) || ' days', "
                     "'start of day', '+' || (i % 24) || ' hours'), "
                     "strftime('%Y-%m-%dT%H:%M:%S.000', 'now', '-' || (i / 1000 + 1) || ' days'), "
                     "strftime('%Y-%m-%dT%H:%M:%S.000', 'now', '-' || (i / 1000 + 1) || ' days'), 1, 'SYSTEM', "
                     "strftime('%Y-%m-%dT%H:%M:%S.000', 'now', '-' || (i / 1000 + 2) || ' days') FROM n")
               : QStringLiteral(
                     "INSERT INTO guestinrecord (guestname, guestid, room, rom, guestintime, guestleavetime, "
                     "leavetime, enoverride, inputuser, inputtime) SELECT 'Guest ' || i, 'P' || i, i % 2000 + 1, "
                     "lpad(to_hex(i), 8, '0'), date_trunc('day', localtimestamp) - (i / 1000 + 2) * interval "
                     "'1 day' + (i % 24) * interval '1 hour', localtimestamp - (i / 1000 + 1) * interval '1 day', "
                     "localtimestamp - (i / 1000 + 1) * interval '1 day', 1, 'SYSTEM', "
                     "localtimestamp - (i / 1000 + 2) * interval '1 day' FROM generate_series(?::int, ?::int - 1) i");
    // The batches start at 0, 100000, … 900000, and std::min keeps the last bound at kStays.
    for (int from = 0; from < kStays; from += 100000) {
        QSqlQuery q(dm->conn());
        if (!q.prepare(sql)) return false;
        q.addBindValue(from);
        q.addBindValue(std::min(from + 100000, kStays));
        // A failed batch prints the driver's text and stops, and the batches before it stay
        // written.
        if (!q.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
            return false;
        }
    }
    // Fresh planner statistics let the queries see the million rows; the result is not checked.
    QSqlQuery(dm->conn()).exec(sqlite ? QStringLiteral("PRAGMA optimize") : QStringLiteral("analyze"));
    return true;
}

// This runs only for the server connection (ConnType 1, written by main from --server). It
// connects to the postgres database and drops the bench database, so CreateLockDb makes it afresh.
// "with (force)" also ends other sessions on it, and a failed connection skips the drop silently.
void dropServerDatabase() {
    const DbConnectionSettings s = DbConnectionSettings::read();
    if (s.ConnType != 1) return;
    PrivateConnection master(s.dialect());
    if (!OpenConnection(master.db(), s, QStringLiteral("postgres"), nullptr)) return;
    QSqlQuery(master.db()).exec(QStringLiteral("drop database if exists pardova_bench_records with (force)"));
}

struct Figures {
    qint64 min = 0, median = 0;
};
// Sorts its own copy; the median is element n / 2, which is the fifth of nine rounds.
Figures figures(std::vector<qint64> ns) {
    std::sort(ns.begin(), ns.end());
    return {ns.front(), ns[ns.size() / 2]};
}
QString ms(const Figures &f) {
    // Nanoseconds ÷ 1e6 give milliseconds at width 7 with two decimals; 12,345,678 ns shows as "
    // 12.35".
    return QStringLiteral("%1 / %2 ms").arg(f.min / 1e6, 7, 'f', 2).arg(f.median / 1e6, 7, 'f', 2);
}

// Nine timed rounds of `work` after one untimed (the caches warm, as on a desk in use).
template <class F>
Figures rounds(F work) {
    // The warm-up call's time is not kept.
    work();
    std::vector<qint64> ns;
    QElapsedTimer t;
    for (int i = 0; i < 9; ++i) {
        t.start();
        work();
        ns.push_back(t.nsecsElapsed());
    }
    return figures(ns);
}

void guestQuery() {
    const QDate today = QDate::currentDate();
    // A fixed locale keeps the formatting work the same on any machine.
    const QLocale shown(QLocale::English, QLocale::UnitedStates);
    struct Case {
        const char *what;
        QString name;
    };
    for (const Case &c :
         {Case{"a month, name part \"Guest 412\"", QStringLiteral("Guest 412")},
          Case{"a month, name part \"99\"", QStringLiteral("99")}, Case{"a month, no name", QString()}}) {
        GuestQueryFilter f;
        f.guests = GuestQueryFilter::Guests::All;
        // Going by fill's arrival days, check-ins 31 to 60 days back are stays with i / 1000 + 2
        // in that span, about 30,000 of them.
        f.checkIn = {today.addDays(-60), today.addDays(-31)};
        f.name = c.name;
        qsizetype found = 0;
        QList<GuestQueryRow> rows;
        // Each round replaces rows, so the text step times the rows of the last query round.
        const Figures query = rounds([&] { rows = FindGuests(f); });
        // found is the number of texts of those rows, and it is printed as the stay count.
        const Figures texts = rounds([&] { found = GuestQueryTexts(rows, shown).size(); });
        std::printf("  guest query, %-30s %6lld stays   query %s   texts %s\n", c.what, static_cast<long long>(found),
                    qPrintable(ms(query)), qPrintable(ms(texts)));
    }
}

void openingRecords() {
    // A full data card: 801 records of one lock.
    QList<OpeningRecord> card;
    const QDateTime first(QDate(2026, 1, 1), QTime(0, 0));
    for (int i = 0; i < 801; ++i) {
        OpeningRecord r;
        r.room = 1208;
        // rom is i as eight upper-case hex digits, so 801 gives 00000321.
        r.rom = QStringLiteral("%1").arg(i, 8, 16, QLatin1Char('0')).toUpper();
        // Openings are 600 s apart, so 801 of them span 8000 minutes; cardType cycles through 4,
        // 5, 6.
        r.openTime = first.addSecs(i * 600);
        r.cardType = 4 + i % 3;
        card << r;
    }
    // The same 801 records are stored ten times: once to warm up, then nine timed rounds.
    const Figures fig = rounds([&] { StoreOpeningRecords(card); });
    std::printf("  store 801 opening records of one data card (one transaction)   %s\n", qPrintable(ms(fig)));
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    // Settings and the SQLite database live in this temporary folder and go with it at exit.
    QTemporaryDir home;
    ProgramHome::set(home.path());
    QDir().mkpath(home.path() + QStringLiteral("/db"));
    const int server = args.indexOf(QStringLiteral("--server"));
    // Index 0 is the program itself, and the option needs a value after it. The settings are
    // written before anything reads them.
    if (server > 0 && server + 1 < args.size()) {
        IniFile ini(QFile::encodeName(ProgramHome::settingsPath()).toStdString());
        ini.writeString("Client Config", "ConnType", "1");
        ini.writeString("Client Config", "ServerName", args.at(server + 1).toStdString());
        ini.writeString("Client Config", "UserName", "postgres");
        ini.writeString("Client Config", "DbName", "pardova_bench_records");
    }
    StderrUserPrompt prompt;
    // The drop must come before CreateLockDb so each run starts empty.
    dropServerDatabase();
    if (!CreateLockDb(prompt)) return 1;
    ReadLockSystemInfo(LockSystemInfo);
    // The connection goes through dm, made after the lock system information is read.
    dm = new Tdm;
    QString error;
    if (!ConnectLockDb(prompt, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("records, %s\n", dm->dialect().isSQLite() ? "SQLite" : "PostgreSQL");
    if (!fill()) return 1;
    try {
        guestQuery();
        openingRecords();
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
