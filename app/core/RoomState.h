// The announcement that rooms or stays changed (a check-in, a check-out, a cancelled card, the
// rooms window, a restore), to this desk's room board and to every other desk on the database.
// It lives beside the data module because every area that writes rooms or stays raises it, the
// card service and the master data included, which may not use the stays area.
//
// A change is announced inside the transaction that makes it: the transaction's last statements
// bump the change counter and, on a PostgreSQL server, notify the channel "pardova_rooms", which
// the server delivers to the other desks only once the transaction is committed. This desk's own
// board is told once the commit succeeded. A desk that cannot be notified (on SQLite, or while
// its notification connection is lost) compares the counter instead (RoomChangeWatcher).
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace pardova {

class RoomStateNotifier : public QObject {
    Q_OBJECT
public:
    // The notifier of the process (of its user-interface thread).
    static RoomStateNotifier &instance();

Q_SIGNALS:
    // rooms: the rooms whose stays or state changed; empty when any room may have changed.
    void roomsChanged(const QList<int> &rooms);

private:
    friend void AnnounceRoomsChanged(const QList<int> &rooms);
    RoomStateNotifier() = default;
};

// Announces that rooms or stays changed: those of `rooms` when the caller knows them (the boards
// then read those rooms alone), else any. Inside a unit of work (RunInTransaction) the counter
// and the notification are part of it; outside one they run in a transaction of their own, and a
// database that cannot take them still leaves this desk's board told.
void NotifyRoomsChanged(const QList<int> &rooms = {});

// Tells this process's board alone (what another desk announced, or what the counter showed).
void AnnounceRoomsChanged(const QList<int> &rooms);

// The channel the desks listen on.
inline constexpr char RoomsChannel[] = "pardova_rooms";

// A notification's text: the announcing desk's token, ';', the rooms separated by commas, or '*'
// for any room. A list too long for a notification becomes '*'.
QString RoomsPayload(const QString &desk, const QList<int> &rooms);
// The desk and the rooms of a payload (rooms empty: any room); false when it is not one.
bool ParseRoomsPayload(const QString &payload, QString *desk, QList<int> *rooms);
// This process's token: a desk ignores the notifications it sent itself (its board was told).
const QString &ThisDeskToken();

// How often this process moved the change counter (its committed changes).
qint64 OwnRoomChangeCount();

// The change counter as stored; nothing when it cannot be read.
std::optional<qint64> ReadRoomChangeCounter();

}  // namespace pardova
