#include "app/core/RoomChangeWatcher.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QTimer>

#include "app/core/Database.h"
#include "app/core/RoomState.h"

namespace pardova {

namespace {

QSqlDatabase listenerOf(const QString &name) {
    return QSqlDatabase::database(name, false);
}

}  // namespace

RoomChangeWatcher::RoomChangeWatcher(QObject *parent) : QObject(parent) {
    static QAtomicInt counter;
    connectionName_ = QStringLiteral("pardova-listen-%1").arg(counter.fetchAndAddRelaxed(1));
    health_.setInterval(1000);
    connect(&health_, &QTimer::timeout, this, &RoomChangeWatcher::checkConnection);
}

RoomChangeWatcher::~RoomChangeWatcher() {
    // Told to no one: the owner may be half gone already.
    blockSignals(true);
    stop();
}

void RoomChangeWatcher::start() {
    stop();
    if (!dm || !dm->isOpen()) return;
    started_ = true;
    readCounter();
    if (!dm->dialect().isSQLite()) listen();
}

void RoomChangeWatcher::stop() {
    started_ = false;
    closeListener();
    setListening(false);
}

void RoomChangeWatcher::closeListener() {
    health_.stop();
    if (!QSqlDatabase::contains(connectionName_)) return;
    {
        QSqlDatabase db = listenerOf(connectionName_);
        if (QSqlDriver *driver = db.driver()) driver->disconnect(this);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

bool RoomChangeWatcher::listen() {
    closeListener();
    // The listener speaks to the same server as the data module, with the same settings.
    QSqlDatabase db = QSqlDatabase::cloneDatabase(dm->conn(), connectionName_);
    if (!db.open()) {
        closeListener();
        return false;
    }
    QSqlDriver *driver = db.driver();
    connect(driver, &QSqlDriver::notification, this,
            [this](const QString &name, QSqlDriver::NotificationSource, const QVariant &payload) {
                notified(name, payload.toString());
            });
    if (!driver->subscribeToNotification(QString::fromLatin1(RoomsChannel))) {
        closeListener();
        return false;
    }
    // The driver reads the connection whenever its socket has data; once it read that the server
    // went away, the driver's state says so. Looking at that state costs no statement.
    health_.start();
    setListening(true);
    return true;
}

void RoomChangeWatcher::checkConnection() {
    if (!listening_) return;
    QSqlDatabase db = listenerOf(connectionName_);
    if (!db.isValid() || !db.driver() || !db.driver()->isOpen()) lost();
}

void RoomChangeWatcher::lost() {
    closeListener();
    setListening(false);
    // What changed while the connection was going is not known: every room is drawn anew, and the
    // counter is compared from now on. The data module's own connection most likely went with it:
    // one quick statement lets it notice now, not in the middle of the operator's next action.
    ProbeConnection();
    readCounter();
    AnnounceRoomsChanged({});
}

void RoomChangeWatcher::notified(const QString &name, const QString &payload) {
    if (name != QLatin1StringView(RoomsChannel)) return;
    QString desk;
    QList<int> rooms;
    if (!ParseRoomsPayload(payload, &desk, &rooms)) rooms.clear();
    // This desk's board was told of its own changes when they were committed.
    else if (desk == ThisDeskToken())
        return;
    AnnounceRoomsChanged(rooms);
}

void RoomChangeWatcher::poll() {
    if (!started_) return;
    if (listening_) {
        checkConnection();
        if (listening_) return;
    }
    const qint64 own = OwnRoomChangeCount();
    const std::optional<qint64> now = ReadRoomChangeCounter();
    ++counterReads_;
    if (now) {
        // The counter moved by more than this desk's own changes (of which its board was told).
        const bool news = !counter_ || *now != *counter_ + (own - ownMovesSeen_);
        counter_ = now;
        ownMovesSeen_ = own;
        if (news) AnnounceRoomsChanged({});
    }
    if (!dm->dialect().isSQLite() && dm->isOpen() && listen()) {
        // Listening again: what changed meanwhile is drawn anew.
        readCounter();
        AnnounceRoomsChanged({});
    }
}

void RoomChangeWatcher::readCounter() {
    ownMovesSeen_ = OwnRoomChangeCount();
    counter_ = ReadRoomChangeCounter();
    ++counterReads_;
}

void RoomChangeWatcher::setListening(bool on) {
    if (listening_ == on) return;
    listening_ = on;
    Q_EMIT listeningChanged(on);
}

}  // namespace pardova
