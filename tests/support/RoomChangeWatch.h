// Watches the announcement that rooms or stays changed, for as long as it lives.
#pragma once

#include <QObject>

#include "app/core/RoomState.h"

namespace pardova::test {

class RoomChangeWatch {
public:
    RoomChangeWatch() {
        connection_ =
            QObject::connect(&RoomStateNotifier::instance(), &RoomStateNotifier::roomsChanged, [this] { ++count_; });
    }
    ~RoomChangeWatch() { QObject::disconnect(connection_); }
    RoomChangeWatch(const RoomChangeWatch &) = delete;
    RoomChangeWatch &operator=(const RoomChangeWatch &) = delete;

    bool seen() const { return count_ > 0; }

private:
    QMetaObject::Connection connection_;
    int count_ = 0;
};

}  // namespace pardova::test
