#include "app/core/RoomState.h"

#include <QUuid>
#include <atomic>
#include <memory>

#include "app/core/Database.h"

namespace pardova {

namespace {

// What the unit of work running on this thread has announced so far.
struct Pending {
    bool anyRoom = false;
    QList<int> rooms;
};
thread_local std::weak_ptr<Pending> current;
// How often this process moved the counter (committed): its own moves are no news to its board.
std::atomic<qint64> ownMoves{0};

// A notification's text stays well under the server's limit of 8000 bytes.
constexpr qsizetype MaxPayload = 7000;

void add(Pending &pending, const QList<int> &rooms) {
    if (rooms.isEmpty()) {
        pending.anyRoom = true;
        pending.rooms.clear();
        return;
    }
    if (pending.anyRoom) return;
    for (int room : rooms)
        if (!pending.rooms.contains(room)) pending.rooms << room;
}

// The unit's last statements: the counter moves, and the other desks are told on commit.
void writeChange(const Pending &pending) {
    RunQuery(QStringLiteral("update pardova_changes set counter = case when counter >= 2000000000 then 1 "
                            "else counter + 1 end where name = ?"),
             {QStringLiteral("rooms")});
    if (dm->dialect().isSQLite()) return;
    RunQuery(QStringLiteral("select pg_notify(?, ?)"),
             {QString::fromLatin1(RoomsChannel),
              RoomsPayload(ThisDeskToken(), pending.anyRoom ? QList<int>{} : pending.rooms)});
}

}  // namespace

RoomStateNotifier &RoomStateNotifier::instance() {
    static RoomStateNotifier notifier;
    return notifier;
}

void AnnounceRoomsChanged(const QList<int> &rooms) {
    Q_EMIT RoomStateNotifier::instance().roomsChanged(rooms);
}

void NotifyRoomsChanged(const QList<int> &rooms) {
    if (InUnitOfWork()) {
        if (std::shared_ptr<Pending> pending = current.lock()) {
            add(*pending, rooms);
            return;
        }
        auto pending = std::make_shared<Pending>();
        add(*pending, rooms);
        current = pending;
        BeforeCommit([pending] { writeChange(*pending); });
        AfterCommit([pending] {
            ++ownMoves;
            AnnounceRoomsChanged(pending->anyRoom ? QList<int>{} : pending->rooms);
        });
        return;
    }
    if (!dm || !dm->isOpen()) return AnnounceRoomsChanged(rooms);
    try {
        RunInTransaction([&] { NotifyRoomsChanged(rooms); });
    } catch (const DbError &) {
        // The change itself is stored; the other desks see it by their counter or on refresh.
        AnnounceRoomsChanged(rooms);
    }
}

QString RoomsPayload(const QString &desk, const QList<int> &rooms) {
    QStringList list;
    for (int room : rooms)
        list << QString::number(room);
    QString text = list.join(u',');
    if (rooms.isEmpty() || text.size() > MaxPayload) text = QStringLiteral("*");
    return desk + u';' + text;
}

bool ParseRoomsPayload(const QString &payload, QString *desk, QList<int> *rooms) {
    const qsizetype semicolon = payload.indexOf(u';');
    if (semicolon < 0) return false;
    const QString list = payload.mid(semicolon + 1);
    QList<int> parsed;
    if (list != QLatin1StringView("*")) {
        for (const QString &item : list.split(u',')) {
            bool ok = false;
            const int room = item.toInt(&ok);
            if (!ok) return false;
            parsed << room;
        }
    }
    *desk = payload.left(semicolon);
    *rooms = parsed;
    return true;
}

qint64 OwnRoomChangeCount() {
    return ownMoves.load();
}

const QString &ThisDeskToken() {
    static const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return token;
}

std::optional<qint64> ReadRoomChangeCounter() {
    if (!dm || !dm->isOpen()) return std::nullopt;
    try {
        QSqlQuery q =
            RunQuery(QStringLiteral("select counter from pardova_changes where name = ?"), {QStringLiteral("rooms")});
        if (!q.next()) return std::nullopt;
        return q.value(0).toLongLong();
    } catch (const DbError &) {
        return std::nullopt;
    }
}

}  // namespace pardova
