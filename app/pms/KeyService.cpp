/*
 * Carries out the PMS key records (KR, KM, KD, KZ) and builds the answer record for each. `handle`
 * calls `carryOut`, then writes one operator-log row. `carryOut` checks the encoder code, picks
 * the handler by record type, and turns the `Refusal`s that the field helpers throw and any
 * `DbError` into UR and RY answers. Each handler starts from the frame that `answerFor` builds and
 * ends in `status`, which sets AS and CT. Each handler drives the desk's check-in, stay extension,
 * check-out or card read through a `SilentPrompt`, so no step waits on an operator.
 */
#include "app/pms/KeyService.h"

#include <QDate>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

#include "UserPrompt.h"
#include "app/cards/CardReading.h"
#include "app/cards/CardService.h"
#include "app/cards/CommonDoors.h"
#include "app/core/Database.h"
#include "app/core/DbError.h"
#include "app/core/OperatorLog.h"
#include "app/core/Settings.h"
#include "app/stays/CheckOut.h"
#include "app/stays/QuickCheckIn.h"
#include "app/stays/StayExtension.h"

namespace pardova::pms {

namespace {

// `makeKey` refuses a request naming more rooms than this before it fills `input.rooms`, and
// `readKey` reads at most this many targets from a card.
constexpr int kMaxRoomsOnCard = 8;
constexpr qsizetype kMaxReservation = 10;  // digits of G#, the width of the reservation columns
constexpr qsizetype kMaxClerk = 20;        // the width of the clerk columns
// `status` cuts every CT text to this many characters.
constexpr qsizetype kMaxText = 40;         // CT of an answer

QString text(const Record &r, const char *id) {
    return QString::fromStdString(r.value(id));
}

std::string utf8(const QString &s) {
    return s.toStdString();
}

// A reason a request cannot be processed.
struct Refusal {
    QString reason;
};

// A room number as the records give it: digits only, one that a card can carry.
int roomNumber(const QString &value, const char *what) {
    bool ok = false;
    const int room = value.toInt(&ok);
    const bool digits = !value.isEmpty() && value.size() <= 8 && std::all_of(value.begin(), value.end(), [](QChar c) {
        return c.isDigit() && c.unicode() < 128;
    });
    if (!digits || !ok || room < 1 || room > 32767)
        throw Refusal{QStringLiteral("bad %1 \"%2\"").arg(QLatin1StringView(what), value.left(10))};
    return room;
}

// RN and the further rooms of SI, each once, RN first.
QList<int> roomsOf(const Record &r) {
    // For example RN=101 and SI="102;;101;103" give [101, 102, 103]: empty parts are skipped and a
    // room already listed is not added again. A missing RN refuses the record even when SI names
    // rooms.
    QList<int> rooms;
    const QString rn = text(r, "RN");
    if (rn.isEmpty()) throw Refusal{QStringLiteral("no room (RN)")};
    rooms << roomNumber(rn, "room");
    const QString si = text(r, "SI");
    if (!si.isEmpty()) {
        for (const QString &part : si.split(u';')) {
            if (part.isEmpty()) continue;
            const int room = roomNumber(part, "room in SI");
            if (!rooms.contains(room)) rooms << room;
        }
    }
    return rooms;
}

QString reservationOf(const Record &r) {
    // An empty G# passes, because `all_of` holds on an empty range, and means no reservation.
    // Otherwise up to 10 ASCII digits are accepted.
    const QString g = text(r, "G#");
    if (g.size() > kMaxReservation ||
        !std::all_of(g.begin(), g.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
        throw Refusal{QStringLiteral("bad reservation number (G#)")};
    return g;
}

QString clerkOf(const Record &r) {
    const QString id = text(r, "ID");
    // An empty ID passes. One longer than the column is refused rather than cut, unlike the log in
    // `handle`, which cuts it.
    if (id.size() > kMaxClerk) throw Refusal{QStringLiteral("clerk ID (ID) too long")};
    return id;
}

// An empty field takes the fallback. Passing an invalid fallback such as `{}` makes the field
// required. A parsed date that `QDate` rejects, such as 30 February, is refused.
QDate dateOf(const Record &r, const char *id, const QDate &fallback) {
    const std::string v = r.value(id);
    if (v.empty()) {
        if (fallback.isValid()) return fallback;
        throw Refusal{QStringLiteral("no date %1").arg(QLatin1StringView(id))};
    }
    const auto d = parseDate(v);
    const QDate date = d ? QDate(d->year, d->month, d->day) : QDate();
    if (!date.isValid()) throw Refusal{QStringLiteral("bad date %1").arg(QLatin1StringView(id))};
    return date;
}

// The departure: GD at DT, or at the hotel's check-out time.
QDateTime departureOf(const Record &r) {
    const QDate day = dateOf(r, "GD", {});
    // Without a configured leave time, the departure defaults to 12:00.
    QTime at = LockSystemInfo.LeaveTime.isValid() ? LockSystemInfo.LeaveTime : QTime(12, 0);
    const std::string dt = r.value("DT");
    if (!dt.empty()) {
        const auto t = parseDepartureTime(dt);
        if (!t) throw Refusal{QStringLiteral("bad departure time (DT)")};
        at = QTime(t->hour, t->minute);
    }
    // The time is rebuilt from hours and minutes only, so seconds are always zero.
    return QDateTime(day, QTime(at.hour(), at.minute()));
}

// The common doors KO switches on: position i (from 0) is common door i + 1; a blank or `0`
// leaves the door off.
CommonDoorWords doorsOf(const Record &r, bool *any) {
    QList<int> doors;
    const std::string ko = r.value("KO");
    for (std::size_t i = 0; i < ko.size() && i < 20; ++i) {
        if (ko[i] == '1') doors << static_cast<int>(i) + 1;
    }
    *any = !doors.isEmpty();
    return CommonDoorWordsOf(doors);
}

// Answers every question with Cancel and keeps what it was told, for the answer's text.
class SilentPrompt : public UserPrompt {
public:
    void message(const QString &, const QString &text, Icon) override { last = text; }
    bool okCancel(const QString &, const QString &text, Icon) override {
        last = text;
        return false;
    }
    std::optional<QString> input(const QString &, const QString &, const QString &) override { return std::nullopt; }
    QString last;
};

// The check-in's texts: the service has no window; these are what its answers are made from.
QuickCheckInTexts checkInTexts() {
    QuickCheckInTexts t;
    t.occupiedRoom = QStringLiteral("room occupied ");
    t.caption = QStringLiteral("PMS");
    t.severalRooms = QStringLiteral("Rooms: ");
    t.cardNotEmpty = QStringLiteral("card on the encoder not blank");
    t.notRecorded = QStringLiteral("key made, record pending: %s");
    t.notWritable = QStringLiteral("the database cannot record the key");
    t.liftFailed = QStringLiteral("key made, lift data failed: %s");
    t.badValidity = QStringLiteral("departure not after arrival");
    t.noRoom = QStringLiteral("no room");
    t.invalidRoom = QStringLiteral("unknown room ");
    t.infoCaption = QStringLiteral("PMS");
    t.cardLimit = QStringLiteral(" (beyond what a card holds)");
    return t;
}

// The answer for an encoder that did not do what was asked.
Record &encoderFailed(Record &answer, int16_t code) {
    if (code == rlCardPlace) return status(answer, "RY", QStringLiteral("no card on the encoder"));
    if (code == rlCardNotEmpty) return status(answer, "RY", QStringLiteral("card on the encoder not blank"));
    if (code == rlMakeCardMachineConn) return status(answer, "RY", QStringLiteral("encoder cannot be reached"));
    return status(answer, "RY", EncodeResultMessage(code, 1033));
}

// The active stays of the rooms, of one reservation when it is given, in ID order.
QList<int> activeStays(const QList<int> &rooms, const QString &reservation) {
    QList<int> ids;
    for (int room : rooms) {
        QSqlQuery q = reservation.isEmpty()
                          ? RunQuery(QStringLiteral("select ID from guestinrecord where room = ? and enoverride = 0 "
                                                    "order by ID"),
                                     {room})
                          : RunQuery(QStringLiteral("select ID from guestinrecord where room = ? and enoverride = 0 "
                                                    "and reservation = ? order by ID"),
                                     {room, reservation});
        while (q.next())
            ids << q.value(0).toInt();
    }
    return ids;
}

}  // namespace

// Only a KZ request is answered as KZ; any other type, unknown ones included, is answered as KA.
// KC, WS and G# are copied only when the request has them. AS and CT start empty until `status`
// fills them.
Record answerFor(const Record &request) {
    Record a;
    a.type = request.type == "KZ" ? "KZ" : "KA";
    a.set("AS", "");
    a.set("CT", "");
    for (const char *echo : {"KC", "WS", "G#"}) {
        if (const std::string *v = request.field(echo)) a.set(echo, *v);
    }
    const QDateTime now = QDateTime::currentDateTime();
    a.set("DA", formatDate({now.date().year(), now.date().month(), now.date().day()}));
    a.set("TI", formatTime({now.time().hour(), now.time().minute(), now.time().second()}));
    return a;
}

// `simplified` collapses runs of whitespace before the cut to 40 characters. If the cut splits a
// surrogate pair, the lone high surrogate is dropped, so a 40-character text ending in one keeps
// 39 and converts to valid UTF-8.
Record &status(Record &answer, const char *code, const QString &text) {
    answer.set("AS", code);
    QString ct = text.simplified().left(kMaxText);
    if (!ct.isEmpty() && ct.back().isHighSurrogate()) ct.chop(1);
    answer.set("CT", utf8(ct));
    return answer;
}

KeyService::KeyService(CardRunner &runner, KeyServiceOptions options) : runner_(runner), options_(std::move(options)) {}

// The detail reads like "KR OK room 101: Key created". A non-numeric or empty RN is logged as room
// 0. An empty clerk ID is logged under the desk's user. A `DbError` from the log is swallowed so
// the answer still goes out.
Record KeyService::handle(const Record &request) {
    const Record answer = carryOut(request);
    // One row of the operator log per request, whatever its outcome; the answer goes back even
    // when the log cannot be written.
    try {
        const QString type = QString::fromStdString(request.type);
        const QString rn = text(request, "RN"), id = text(request, "ID");
        bool numeric = false;
        const int room = rn.toInt(&numeric);
        QString detail = type + u' ' + QString::fromStdString(answer.value("AS"));
        if (!rn.isEmpty()) detail += QStringLiteral(" room ") + rn;
        const QString ct = QString::fromStdString(answer.value("CT"));
        if (!ct.isEmpty()) detail += QStringLiteral(": ") + ct;
        LogOperatorActionAs(id.isEmpty() ? options_.user : id.left(kMaxClerk), LogAction::PmsRequest,
                            numeric ? room : 0, {}, detail);
    } catch (const DbError &) {
    }
    return answer;
}

// The encoder code is checked before the type, so every request for another desk's encoder gets
// UR. KD is handled before the busy check because a check-out uses no card. The busy check guards
// only the three types that use the encoder. A `DbError` is reported with its reason, or with its
// text when the reason is empty.
Record KeyService::carryOut(const Record &request) {
    Record answer = answerFor(request);
    try {
        if (!options_.encoder.isEmpty() && text(request, "KC") != options_.encoder)
            return status(answer, "UR", QStringLiteral("unknown encoder (KC)"));
        if (request.type == "KD") return checkOut(request, answer);
        if (request.type != "KR" && request.type != "KM" && request.type != "KZ")
            return status(answer, "UR", QStringLiteral("unknown record"));
        if (options_.encoderBusy && options_.encoderBusy()) return status(answer, "BY", QStringLiteral("encoder busy"));
        if (request.type == "KR") return makeKey(request, answer);
        if (request.type == "KM") return changeStay(request, answer);
        return readKey(request, answer);
    } catch (const Refusal &r) {
        return status(answer, "UR", r.reason);
    } catch (const DbError &e) {
        return status(answer, "RY", QStringLiteral("database: ") + (e.reason().isEmpty() ? e.text() : e.reason()));
    }
}

// KT empty or "N" makes a new key with a loss report; "D" makes a duplicate without one. A missing
// GA means today. An arrival of today or earlier starts the validity now; a later arrival starts
// it at midnight of that day. The settings are a copy, so the flags set here never reach
// `LockSystemInfo`.
Record KeyService::makeKey(const Record &request, Record answer) {
    const std::string type = request.value("KT");
    if (!type.empty() && type != "N" && type != "D")
        return status(answer, "UR", QStringLiteral("key type (KT) not supported"));
    const bool duplicate = type == "D";
    const QList<int> rooms = roomsOf(request);
    if (rooms.size() > kMaxRoomsOnCard) return status(answer, "UR", QStringLiteral("more rooms than a card holds"));
    const QDateTime now = QDateTime::currentDateTime();
    const QDate arrival = dateOf(request, "GA", now.date());
    const QDateTime departure = departureOf(request);
    bool anyDoor = false;

    QuickCheckInInput input;
    for (qsizetype i = 0; i < rooms.size(); ++i)
        input.rooms[static_cast<std::size_t>(i)] = rooms[i];
    input.moreRooms = rooms.size() > 1;
    input.checkIn = arrival <= now.date() ? now : QDateTime(arrival, QTime(0, 0));
    input.checkOut = departure;
    input.now = now;
    input.guestName = text(request, "GN").simplified();
    input.lossReport = !duplicate;
    input.commonDoors = doorsOf(request, &anyDoor);
    input.reservation = reservationOf(request);
    input.clerk = clerkOf(request);

    TLockSystemInfo settings = LockSystemInfo;
    settings.OperatorID = options_.user;
    // For example, six rooms set `RoomExtension`, and a KO with any '1' sets `DataExtension`.
    if (rooms.size() > 4) settings.RoomExtension = 1;
    if (anyDoor) settings.DataExtension = 1;
    // A duplicate is one more card for rooms whose stays are there already.
    if (duplicate) settings.MoreGuestCards = 1;

    SilentPrompt prompt;
    QuickCheckIn checkIn(prompt, runner_, checkInTexts(), settings);
    const QuickCheckIn::Result result = checkIn.issue(input);
    using O = QuickCheckIn::Outcome;
    // Both kinds of made card return `result.rom` in $2. `Cancelled` means the check-in's question
    // about a non-blank card was declined by `SilentPrompt`.
    switch (result.outcome) {
        case O::Issued:
            answer.set("$2", utf8(result.rom));
            return status(answer, "OK",
                          duplicate ? QStringLiteral("Duplicate key created") : QStringLiteral("Key created"));
        case O::Unrecorded:
            // The card works; its record waits as a pending issue the desk finishes.
            answer.set("$2", utf8(result.rom));
            return status(answer, "OK", QStringLiteral("Key created, record pending"));
        case O::Cancelled:
            return status(answer, "RY", QStringLiteral("card on the encoder not blank"));
        case O::EncoderFailed:
            return encoderFailed(answer, result.code);
        case O::Occupied:
            return status(answer, "UR", QStringLiteral("room occupied"));
        case O::Refused:
            break;
    }
    // A refused check-in reports the last text it showed, or "refused" when it showed nothing.
    return status(answer, "UR", prompt.last.isEmpty() ? QStringLiteral("refused") : prompt.last);
}

// With RO set, the old room must have an active stay of the reservation before any card is made.
// The new key's answer, including $2, is reused and only its text is replaced. The result of the
// check-out is not examined. Without RO, a reservation is required and only the first room of the
// request is used.
Record KeyService::changeStay(const Record &request, Record answer) {
    const QList<int> rooms = roomsOf(request);
    const QString reservation = reservationOf(request);
    const QString clerk = clerkOf(request);
    const QString oldRoom = text(request, "RO");
    if (!oldRoom.isEmpty()) {
        // A move: the new room's key first, so that the guest is never without a room; then the
        // old room's stay of this reservation ends.
        const int from = roomNumber(oldRoom, "old room (RO)");
        const QList<int> leaving = activeStays({from}, reservation);
        if (leaving.isEmpty()) return status(answer, "NG", QStringLiteral("no stay in the old room"));
        Record made = makeKey(request, answer);
        if (made.value("AS") != "OK") return made;
        SilentPrompt prompt;
        CheckOut(prompt, runner_, {}).withoutCard(leaving);
        return status(made, "OK", QStringLiteral("Room changed"));
    }
    if (reservation.isEmpty()) return status(answer, "UR", QStringLiteral("no reservation number (G#)"));
    // The first active stay of the room with this reservation is matched by ID against the stays
    // `FindExtendableStays` offers. If it is not among them, the answer is NG.
    const QList<int> stays = activeStays({rooms.first()}, reservation);
    if (stays.isEmpty()) return status(answer, "NG", QStringLiteral("no such stay"));
    std::optional<ExtendableStay> stay;
    for (const ExtendableStay &s : FindExtendableStays(rooms.first())) {
        if (s.id == stays.first()) stay = s;
    }
    if (!stay) return status(answer, "NG", QStringLiteral("no such stay"));

    StayExtensionInput input;
    input.stay = *stay;
    input.newDeparture = departureOf(request);
    input.tolerance = LockSystemInfo.TimeTolerance;
    input.useRoomId = LockSystemInfo.UseRoomID;
    input.user = options_.user;
    input.reservation = reservation;
    input.clerk = clerk;
    // The check runs before the encoder is touched. It compares the end of validity, with the
    // tolerance applied, against the stay's check-in time.
    if (QuickCheckIn::validityEnd(input.newDeparture, input.tolerance) <= stay->guestInTime)
        return status(answer, "UR", QStringLiteral("departure not after arrival"));
    SilentPrompt prompt;
    // Only the guest card of the stay's room or a blank card is encoded again: another card on
    // the encoder is left as it is.
    const StayExtensionResult result = ExtendStay(prompt, runner_, input, {});
    // `NoCard` and `EncoderFailed` both fall through to `encoderFailed` with the code the
    // extension returned.
    switch (result.outcome) {
        case StayExtensionOutcome::Extended:
            answer.set("$2", utf8(result.rom));
            return status(answer, "OK", QStringLiteral("Stay changed"));
        case StayExtensionOutcome::NotRecorded:
            answer.set("$2", utf8(result.rom));
            return status(answer, "OK", QStringLiteral("Stay changed, record pending"));
        case StayExtensionOutcome::Kept:
            return status(answer, "RY", QStringLiteral("another card on the encoder"));
        case StayExtensionOutcome::StayGone:
            return status(answer, "NG", QStringLiteral("no such stay"));
        case StayExtensionOutcome::NoCard:
        case StayExtensionOutcome::EncoderFailed:
            break;
    }
    return encoderFailed(answer, result.code);
}

// The stays of every room in RN and SI are closed without a card; with an empty G# every active
// stay of those rooms is closed. An empty result from the check-out is answered NG as already
// closed.
Record KeyService::checkOut(const Record &request, Record answer) {
    const QList<int> stays = activeStays(roomsOf(request), reservationOf(request));
    if (stays.isEmpty()) return status(answer, "NG", QStringLiteral("no such stay"));
    SilentPrompt prompt;
    const QString closed = CheckOut(prompt, runner_, {}).withoutCard(stays);
    if (closed.isEmpty()) return status(answer, "NG", QStringLiteral("stay already closed"));
    return status(answer, "OK", QStringLiteral("Key deleted"));
}

// The rooms are the card's targets up to the first value that is not positive, or up to eight.
// They are returned as RN and an SI joined with ';', the same form `roomsOf` reads. GD and DT are
// set only when the card's end time converts to a valid date and time.
Record KeyService::readKey(const Record &, Record answer) {
    TCardInfo card = ClearedCardInfo();
    const int16_t code = CallReadCard(runner_, card);
    if (code != rlOK) return encoderFailed(answer, code);
    if (card.Kind[0] == CardKindBlank) return status(answer, "RY", QStringLiteral("blank card on the encoder"));
    if (card.Kind[0] != CardKindGuest) return status(answer, "RY", QStringLiteral("not a guest card"));
    QList<int> rooms;
    for (int i = 0; i < kMaxRoomsOnCard && card.Targets[i] > 0; ++i)
        rooms << card.Targets[i];
    if (rooms.isEmpty()) return status(answer, "RY", QStringLiteral("not a guest card"));
    answer.set("RN", std::to_string(rooms.first()));
    QStringList further;
    for (qsizetype i = 1; i < rooms.size(); ++i)
        further << QString::number(rooms[i]);
    if (!further.isEmpty()) answer.set("SI", utf8(further.join(u';')));
    const QDateTime end = CardTimeToDateTime(card.EndTime);
    if (end.isValid()) {
        answer.set("GD", formatDate({end.date().year(), end.date().month(), end.date().day()}));
        answer.set("DT", utf8(end.time().toString(QStringLiteral("HH:mm"))));
    }
    // The stay this card belongs to, for the reservation and the guest.
    QSqlQuery q = RunQuery(QStringLiteral("select reservation, guestname from guestinrecord where rom = ? and room = ? "
                                          "and enoverride = 0 order by ID desc"),
                           {CardNumberText(card), rooms.first()});
    // The newest active stay with this card number in the first room supplies G# and GN. A card
    // with no matching stay is still answered OK, just without those fields.
    if (q.next()) {
        answer.set("G#", utf8(q.value(0).toString()));
        answer.set("GN", utf8(q.value(1).toString()));
    }
    return status(answer, "OK", QStringLiteral("Key read"));
}

}  // namespace pardova::pms
