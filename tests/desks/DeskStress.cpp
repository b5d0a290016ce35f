// One front desk under load, for the many-desks test: it checks guests in and out of random rooms
// through the program's own logic (the check-in with its card on the simulated encoder, the
// board's check-out), on the lock database its program folder names, and prints what it did as
// one line of JSON. When the database server goes away under it, it waits for the server and does
// the action again, as an operator would after the program's message.
//
//   pardova-desk-stress --home DIR --desk N --actions K --first-room R --rooms COUNT --seed S
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QThread>
#include <cstdio>

#include "IniFile.h"
#include "Tarvik.h"
#include "UserPrompt.h"
#include "app/cards/CardIssue.h"
#include "app/cards/CardService.h"
#include "app/core/Database.h"
#include "app/core/LockDb.h"
#include "app/core/ProgramHome.h"
#include "app/core/Settings.h"
#include "app/stays/QuickCheckIn.h"
#include "app/stays/RoomBoard.h"
#include "sim/BlankCards.h"
#include "sim/CardStore.h"

using namespace pardova;

namespace {

// The desk's operator answers every question with yes and reads no message.
class YesPrompt : public UserPrompt {
public:
    void message(const QString &, const QString &text, Icon) override { last = text; }
    bool okCancel(const QString &, const QString &, Icon) override { return true; }
    std::optional<QString> input(const QString &, const QString &, const QString &text) override { return text; }
    QString last;
};

// A blank card of the hotel, numbered by desk and sequence so that no two desks write the same card.
bool placeBlankCard(sim::CardStore &store, const std::string &ini, int desk, int sequence) {
    const std::vector<uint8_t> uid{uint8_t(0xD0 + desk), uint8_t(sequence >> 8), uint8_t(sequence), 0x5A};
    sim::Card blank = sim::factoryCard(sim::Technology::Mifare1k, uid);
    sim::prepareBlank(blank, sim::blankSettingsFrom(ini));
    {
        sim::StoreSession s(store, true);
        blank.id = s.nextId();
        s.saveCard(blank);
        s.saveEncoder({true, blank.id});
    }
    // The hotel's sector protection, as a card from the hotel's stock has it (once the library
    // is set up).
    static bool libraryReady = false;
    if (!libraryReady) {
        if (EncodeInit(ini.c_str()) != 1) return false;
        libraryReady = true;
    }
    int16_t protect[5] = {1, 0, 0, 0, 0};
    return M1EncryptCard(protect) == 1;
}

// Runs `step` until it is done (true) or the deadline passed; between tries the server may be
// coming back.
bool untilDone(const std::function<bool()> &step, int *retries) {
    QDeadlineTimer deadline(120000);
    while (true) {
        try {
            if (step()) return true;
        } catch (const DbError &e) {
            if (e.kind() != RefusalKind::ConnectionLost && !dm->connectionLost()) {
                std::fprintf(stderr, "desk: %s\n", qPrintable(e.message()));
            }
        }
        if (deadline.hasExpired()) return false;
        ++*retries;
        QThread::msleep(100);
    }
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption homeOption(QStringLiteral("home"), QStringLiteral("program folder"),
                                        QStringLiteral("DIR"));
    const QCommandLineOption deskOption(QStringLiteral("desk"), QStringLiteral("desk number"), QStringLiteral("N"));
    const QCommandLineOption actionsOption(QStringLiteral("actions"), QStringLiteral("actions"), QStringLiteral("K"));
    const QCommandLineOption firstOption(QStringLiteral("first-room"), QStringLiteral("first room"),
                                         QStringLiteral("R"));
    const QCommandLineOption roomsOption(QStringLiteral("rooms"), QStringLiteral("rooms"), QStringLiteral("COUNT"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("seed"), QStringLiteral("S"));
    parser.addOptions({homeOption, deskOption, actionsOption, firstOption, roomsOption, seedOption});
    parser.process(app);
    const int desk = parser.value(deskOption).toInt();
    const int actions = parser.value(actionsOption).toInt();
    const int firstRoom = parser.value(firstOption).toInt();
    const int rooms = parser.value(roomsOption).toInt();
    QRandomGenerator random(parser.value(seedOption).toUInt());

    ProgramHome::set(parser.value(homeOption));
    const std::string ini = ProgramHome::writePath(QStringLiteral("Pardova.ini")).toStdString();
    sim::CardStore store(ProgramHome::writePath(QStringLiteral("sim")).toStdString());
    if (!store.create() || !placeBlankCard(store, ini, desk, 0)) {
        std::fprintf(stderr, "desk %d: the simulated encoder cannot be set up\n", desk);
        return 2;
    }

    YesPrompt prompt;
    dm = new Tdm;
    ReadLockSystemInfo(LockSystemInfo);
    QString error;
    if (!ConnectLockDb(prompt, &error)) {
        std::fprintf(stderr, "desk %d: %s\n", desk, qPrintable(error));
        return 2;
    }
    LockSystemInfo.OperatorID = QStringLiteral("DESK%1").arg(desk);
    TLockSystemInfo settings = LockSystemInfo;
    settings.MoreGuestCards = 0;
    settings.DataExtension = 0;
    settings.RoomExtension = 0;
    settings.Lift = 0;
    settings.TimeTolerance = 0;

    DirectCardRunner runner;
    QJsonArray cards;
    int checkIns = 0, occupied = 0, checkOuts = 0, retries = 0, failures = 0;
    for (int i = 1; i <= actions; ++i) {
        const int room = firstRoom + int(random.bounded(rooms));
        if (random.bounded(2) == 0) {
            if (!placeBlankCard(store, ini, desk, i)) {
                ++failures;
                continue;
            }
            QuickCheckInInput input;
            input.rooms[0] = room;
            input.checkIn = QDateTime::currentDateTime();
            input.checkOut = input.checkIn.addDays(1);
            input.guestName = QStringLiteral("Desk %1").arg(desk);
            const bool done = untilDone(
                [&] {
                    // A check-in whose start the server took as it went away (the desk was told
                    // it failed) holds its room with no card written: the operator ends it, as
                    // the pending-cards window offers.
                    for (const PendingIssue &p : PendingCardIssues()) {
                        if (p.makeUser == LockSystemInfo.OperatorID)
                            AbandonPendingIssue(p.id, QStringLiteral("No card was written: the server went away."));
                    }
                    QuickCheckIn checkIn(prompt, runner, QuickCheckInTexts{}, settings);
                    const QuickCheckIn::Result r = checkIn.issue(input);
                    using O = QuickCheckIn::Outcome;
                    if (r.outcome == O::Occupied) {
                        ++occupied;
                        return true;
                    }
                    if (r.outcome == O::Issued || r.outcome == O::Unrecorded) {
                        cards << r.rom;
                        ++checkIns;
                        // A card written but not recorded (the server went away between): its
                        // record is finished from the card once the server is back.
                        if (r.outcome == O::Unrecorded) {
                            untilDone(
                                [&] {
                                    for (const PendingIssue &p : PendingCardIssues()) {
                                        if (p.makeUser == LockSystemInfo.OperatorID)
                                            RecordPendingCard(prompt, runner, p.id);
                                    }
                                    for (const PendingIssue &p : PendingCardIssues())
                                        if (p.makeUser == LockSystemInfo.OperatorID) return false;
                                    return true;
                                },
                                &retries);
                        }
                        return true;
                    }
                    // Nothing was written: the server refused before the card (or the card
                    // failed); the action is done again.
                    std::fprintf(stderr, "desk %d: check-in of %d: outcome %d, code %d %s\n", desk, room,
                                 int(r.outcome), int(r.code), qPrintable(prompt.last));
                    return false;
                },
                &retries);
            if (!done) ++failures;
        } else {
            const bool done = untilDone(
                [&] {
                    QString why;
                    return CheckOutBoardRooms({room}, QDateTime::currentDateTime(), &why);
                },
                &retries);
            if (done)
                ++checkOuts;
            else
                ++failures;
        }
    }
    QJsonObject out{{QStringLiteral("desk"), desk},         {QStringLiteral("checkins"), checkIns},
                    {QStringLiteral("occupied"), occupied}, {QStringLiteral("checkouts"), checkOuts},
                    {QStringLiteral("retries"), retries},   {QStringLiteral("failures"), failures},
                    {QStringLiteral("cards"), cards}};
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    delete dm;
    dm = nullptr;
    return failures == 0 ? 0 : 1;
}
