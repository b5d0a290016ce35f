// A front desk without windows, for the card issue tests: it checks guests in on the lock
// database and the simulated encoder of a program folder, as the check-in window does.
//
//   pardova-issue-probe --home DIR --room N --stop pending|written|recorded
//       one check-in of room N; the process kills itself (SIGKILL) at that step of the issue
//   pardova-issue-probe --home DIR --desk
//       reads room numbers from standard input, one a line; for each lays a blank card on the
//       encoder, checks the room in and prints one line: "N issued ROM", "N occupied",
//       "N failed CODE", "N unrecorded" or "N error TEXT"
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>
#include <iostream>
#include <string>

#include "IniFile.h"
#include "Tarvik.h"
#include "UserPrompt.h"
#include "app/cards/CardIssue.h"
#include "app/core/Database.h"
#include "app/core/LockDb.h"
#include "app/core/ProgramHome.h"
#include "app/core/Settings.h"
#include "app/stays/QuickCheckIn.h"
#include "sim/BlankCards.h"
#include "sim/CardStore.h"

using namespace pardova;

namespace {

// Answers every question with OK and keeps quiet.
class YesPrompt : public UserPrompt {
public:
    void message(const QString &, const QString &, Icon) override {}
    bool okCancel(const QString &, const QString &, Icon) override { return true; }
    std::optional<QString> input(const QString &, const QString &, const QString &text) override { return text; }
};

bool layBlankCard(const std::string &ini, const std::string &storeDir) {
    sim::CardStore store(storeDir);
    if (!store.create()) return false;
    sim::StoreSession s(store, true);
    const std::string id = s.nextId();
    // Each card its own number, so that the cards of one run can be told apart.
    const int n = std::stoi(id);
    sim::Card blank = sim::factoryCard(sim::Technology::Sle4442,
                                       {0xA1, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n & 0xFF)});
    sim::prepareBlank(blank, sim::blankSettingsFrom(ini));
    blank.id = id;
    return s.saveCard(blank) && s.saveEncoder({true, blank.id});
}

QuickCheckInInput oneRoom(int room) {
    QuickCheckInInput in;
    in.rooms = {room, 0, 0, 0, 0, 0, 0, 0};
    in.checkIn = QDateTime::currentDateTime();
    in.checkOut = in.checkIn.addDays(1);
    in.guestName = QStringLiteral("Desk guest");
    return in;
}

const QuickCheckInTexts kTexts{QStringLiteral("occupied "), QStringLiteral("Check-in"), QStringLiteral("Rooms: "),
                               QStringLiteral("Not blank"), QStringLiteral("Not recorded: %s")};

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QString home, stop;
    int room = 0;
    bool desk = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--home") && i + 1 < args.size()) home = args[++i];
        if (args[i] == QLatin1String("--room") && i + 1 < args.size()) room = args[++i].toInt();
        if (args[i] == QLatin1String("--stop") && i + 1 < args.size()) stop = args[++i];
        if (args[i] == QLatin1String("--desk")) desk = true;
    }
    if (home.isEmpty() || (!desk && room <= 0)) {
        std::fprintf(stderr, "usage: pardova-issue-probe --home DIR (--room N --stop STEP | --desk)\n");
        return 2;
    }
    ProgramHome::set(home);
    const std::string ini = ProgramHome::settingsPath().toStdString();
    StderrUserPrompt errors;
    ReadLockSystemInfo(LockSystemInfo);
    LockSystemInfo.OperatorID = QStringLiteral("PROBE");
    dm = new Tdm;
    QString error;
    if (!ConnectLockDb(errors, &error)) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(error));
        return 1;
    }
    if (EncodeInit(ini.c_str()) != rlOK) {
        std::fprintf(stderr, "the card library cannot start\n");
        return 1;
    }
    const std::string storeDir = ProgramHome::writePath(QStringLiteral("sim")).toStdString();

    if (!stop.isEmpty()) {
        const IssueStep at = stop == QLatin1String("pending")   ? IssueStep::Pending
                             : stop == QLatin1String("written") ? IssueStep::Written
                                                                : IssueStep::Recorded;
        SetIssueStepHook([at](IssueStep step) {
            if (step == at) ::kill(::getpid(), SIGKILL);
        });
    }

    YesPrompt prompt;
    DirectCardRunner runner;
    QuickCheckIn checkIn(prompt, runner, kTexts, LockSystemInfo);
    auto issue = [&](int r) -> std::string {
        try {
            const QuickCheckIn::Result result = checkIn.issue(oneRoom(r));
            switch (result.outcome) {
                case QuickCheckIn::Outcome::Issued:
                    return "issued " + result.rom.toStdString();
                case QuickCheckIn::Outcome::Occupied:
                    return "occupied";
                case QuickCheckIn::Outcome::Unrecorded:
                    return "unrecorded";
                default:
                    return "failed " + std::to_string(result.code);
            }
        } catch (const DbError &e) {
            return std::string("error ") + e.what();
        }
    };
    if (!desk) {
        if (!layBlankCard(ini, storeDir)) return 1;
        std::cout << room << ' ' << issue(room) << std::endl;
        return 0;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        const int r = std::atoi(line.c_str());
        if (r <= 0) break;
        if (!layBlankCard(ini, storeDir)) {
            std::cout << r << " error no blank card" << std::endl;
            continue;
        }
        std::cout << r << ' ' << issue(r) << std::endl;
    }
    return 0;
}
