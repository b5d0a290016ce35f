#include "app/core/RoomState.h"

namespace pardova {

RoomStateNotifier &RoomStateNotifier::instance() {
    static RoomStateNotifier notifier;
    return notifier;
}

void NotifyRoomsChanged() {
    Q_EMIT RoomStateNotifier::instance().roomsChanged();
}

}  // namespace pardova
