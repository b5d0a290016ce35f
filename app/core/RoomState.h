// The one announcement that rooms or stays changed (a check-in, a check-out, a cancelled card,
// the rooms window, a restore): the room board subscribes to it and draws itself anew. It lives
// beside the data module because every area that writes rooms or stays raises it, the card
// service and the master data included, which may not use the stays area.
#pragma once

#include <QList>
#include <QObject>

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
    friend void NotifyRoomsChanged(const QList<int> &rooms);
    RoomStateNotifier() = default;
};

// Announces that rooms or stays changed: those of `rooms` when the caller knows them (the board
// then reads those rooms alone), else any.
void NotifyRoomsChanged(const QList<int> &rooms = {});

}  // namespace pardova
