// The PMS link as the program runs it: the TCP connection to the hotel's property management
// system, the link's state machine on it, and the key records it brings carried out one at a time
// by the key service.
//
// The connection goes to the configured host and port only, and is opened again after a failed
// connect or a drop (after 1 s, 2 s, 4 s ... 30 s; back to 1 s once the link is alive). Key
// records queue in arrival order; each is carried out on this object's thread (the thread of the
// database connection) while its card calls run on a worker thread, so the windows stay alive.
// While one record is carried out the others only queue. The answer goes to the link, which sends
// it at once or keeps it until the link is alive again (after a reconnect).
//
// Every record in and out (card data masked), every connect, drop and error goes to the day's log
// logs/pms-YYYYMMDD.log of the program folder.
#pragma once

#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>

#include "app/pms/KeyService.h"
#include "app/pms/PmsLink.h"
#include "app/pms/PmsRecord.h"

class QTcpSocket;

namespace pardova::pms {

// [PMS] of the settings file.
struct PmsSettings {
    QString host;      // Host
    quint16 port = 0;  // Port
    QString encoder;   // Encoder: the KC of this desk's encoder; empty: every KC
    QString version;   // Version: V# of our LD; empty: the program's version

    // Reads the section from the settings file of the program folder.
    static PmsSettings read();
    // What is missing or wrong ("[PMS] Host is missing"), or empty.
    QString problem() const;
};

// What a status bar or a window shows of the link.
struct PmsStatus {
    bool connected = false;  // the TCP connection is up
    QString linkState;       // "down", "waiting for start", "starting", "alive", "probing", "ending"
    quint64 recordsIn = 0;   // frames received, since start
    quint64 recordsOut = 0;  // records written, since start
    int queued = 0;          // key records waiting, the one being carried out included
    QString lastError;       // the last connection error, empty when none happened
};

struct PmsRunnerOptions {
    // Whether a window's card call holds the encoder (the program passes CardCallInProgress).
    std::function<bool()> encoderBusy;
    // The log folder; empty: logs/ of the program folder.
    QString logDir;
    // The waits of the link; `version` and `now` are set from the settings.
    LinkConfig link;
    std::chrono::milliseconds firstRetry{1000};
    std::chrono::milliseconds lastRetry{30000};
};

class PmsRunner : public QObject {
    Q_OBJECT
public:
    explicit PmsRunner(PmsSettings settings, PmsRunnerOptions options = {}, QObject *parent = nullptr);
    // Closes the connection without the LE of stop(). Must not run from inside a key record
    // being carried out (from a slot called during its card call).
    ~PmsRunner() override;

    // Opens the connection (and keeps it open).
    void start();
    // Ends the link: the key record being carried out finishes (its answer is sent), the ones
    // still queued are dropped (logged), LE is sent and the PMS's LE awaited (2 s at most), the
    // connection closes; then stopped(). No reconnect after it.
    void stop();
    bool isStopped() const { return stopped_; }

    PmsStatus status() const;
    const PmsSettings &settings() const { return settings_; }
    // The log file of today.
    QString logPath() const;

Q_SIGNALS:
    // Anything of status() changed.
    void changed();
    // A key record was carried out; its answer went to the link.
    void answered(const pardova::pms::Record &request, const pardova::pms::Record &answer);
    // stop() is complete.
    void stopped();

private:
    using Clock = std::chrono::steady_clock;

    void connectNow();
    void onConnected();
    void onReadyRead();
    void onUnconnected();
    void onTimer();
    void apply(const LinkActions &actions);
    void write(const Record &record);
    void scheduleQueue();
    void runQueue();
    void finishStop();
    void log(const char *kind, const std::string &text);
    void setError(const QString &error);

    PmsSettings settings_;
    PmsRunnerOptions options_;
    std::unique_ptr<CardRunner> cards_;
    KeyService keys_;
    Link link_;
    FrameReader reader_;
    QTcpSocket *socket_;
    QTimer wake_;
    QTimer retry_;
    std::chrono::milliseconds nextRetry_;
    std::deque<Record> queue_;
    bool handling_ = false;
    bool queueScheduled_ = false;
    bool started_ = false;
    bool stopping_ = false;
    bool stopped_ = false;
    bool wasConnected_ = false;
    quint64 in_ = 0;
    quint64 out_ = 0;
    QString lastError_;
    QFile log_;
};

}  // namespace pardova::pms
