#include "app/core/RoomState.h"

namespace pardova {

RoomStateNotifier &RoomStateNotifier::instance() {
    static RoomStateNotifier notifier;
    return notifier;
}

void NotifyRoomsChanged(const QList<int> &rooms) {
    Q_EMIT RoomStateNotifier::instance().roomsChanged(rooms);
}

}  // namespace pardova
