// How a desk learns of the rooms and stays other desks changed. On a PostgreSQL server it listens
// on the channel "pardova_rooms" over a connection of its own and tells its board, within moments
// of the other desk's commit, which rooms to draw anew. While it cannot listen (on SQLite, where
// one desk works alone but the PMS service may write beside it; or when the notification
// connection is lost) the board's fall-back timer calls poll(), which compares the change counter
// (one small row) and tells the board to draw everything when it moved, and tries to listen again.
// While listening, poll() costs nothing.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

namespace pardova {

class RoomChangeWatcher : public QObject {
    Q_OBJECT
public:
    explicit RoomChangeWatcher(QObject *parent = nullptr);
    ~RoomChangeWatcher() override;

    // Starts watching the database the data module is connected to (again after a reconnect).
    void start();
    void stop();

    // True while notifications arrive (a server connection listening on the channel).
    bool listening() const { return listening_; }
    // The fall-back step (every few seconds): nothing while listening; else the counter is read
    // and, when it moved, every room announced; on a server, listening is tried again.
    void poll();
    // How often poll() read the counter (for the tests: an idle, listening desk reads nothing).
    int counterReads() const { return counterReads_; }

Q_SIGNALS:
    // Listening began or ended (the status bar can show it).
    void listeningChanged(bool listening);

private:
    bool listen();
    void lost();
    void notified(const QString &name, const QString &payload);
    void checkConnection();
    void closeListener();
    void setListening(bool on);

    QString connectionName_;
    bool started_ = false;
    bool listening_ = false;
    void readCounter();

    std::optional<qint64> counter_;
    qint64 ownMovesSeen_ = 0;  // OwnRoomChangeCount() when counter_ was read
    int counterReads_ = 0;
    QTimer health_;  // looks at the listener's state while listening
};

}  // namespace pardova
