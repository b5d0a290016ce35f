#include "app/pms/PmsRunner.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "IniFile.h"
#include "app/cards/CardService.h"
#include "app/core/ProgramHome.h"
#include "app/core/Settings.h"

namespace pardova::pms {

namespace {

constexpr const char *kSection = "PMS";

// Card calls of the key service: each on the runner's worker thread while this thread goes on
// with its events (the windows, the connection); for the key service one blocking step. It holds
// the process's card-call guard, as the windows' runner does. The worker lives as long as the
// runner, so that a call costs no thread start.
class WorkerCardRunner : public CardRunner {
public:
    WorkerCardRunner()
        : worker_([this] {
              std::unique_lock lock(mutex_);
              for (;;) {
                  wake_.wait(lock, [this] { return job_ || quit_; });
                  if (!job_) return;
                  const std::function<void()> job = std::move(job_);
                  job_ = nullptr;
                  lock.unlock();
                  job();
                  lock.lock();
              }
          }) {}
    ~WorkerCardRunner() override {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_one();
        worker_.join();
    }

    int16_t run(const std::function<int16_t()> &call) override {
        CardCallGuard inCall;
        QEventLoop loop;
        int16_t result = 0;
        std::exception_ptr failure;
        bool done = false;
        std::condition_variable finished;
        {
            std::lock_guard lock(mutex_);
            job_ = [&] {
                try {
                    result = CallCardLibraryAlone(call);
                } catch (...) {
                    failure = std::current_exception();
                }
                // Under the lock: the caller cannot leave (and take these away) before it is released.
                std::lock_guard lock(mutex_);
                done = true;
                finished.notify_one();
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            };
        }
        wake_.notify_one();
        // The quit waits in the queue if the worker posted it before the loop started; a loop
        // ended early (the application quits) still waits for the call.
        loop.exec();
        std::unique_lock lock(mutex_);
        finished.wait(lock, [&] { return done; });
        if (failure) std::rethrow_exception(failure);
        return result;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> job_;
    bool quit_ = false;
    std::thread worker_;
};

std::chrono::milliseconds until(std::chrono::steady_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at - std::chrono::steady_clock::now());
}

}  // namespace

PmsSettings PmsSettings::read() {
    const IniFile file = settingsFile();
    PmsSettings s;
    s.host = QString::fromStdString(file.readString(kSection, "Host")).trimmed();
    const long long port = file.readInteger(kSection, "Port", 0);
    s.port = port > 0 && port <= 65535 ? static_cast<quint16>(port) : 0;
    s.encoder = QString::fromStdString(file.readString(kSection, "Encoder")).trimmed();
    s.version = QString::fromStdString(file.readString(kSection, "Version")).trimmed();
    return s;
}

QString PmsSettings::problem() const {
    if (host.isEmpty()) return QStringLiteral("[PMS] Host is missing");
    if (port == 0) return QStringLiteral("[PMS] Port is missing or not a port number (1 to 65535)");
    return {};
}

PmsRunner::PmsRunner(PmsSettings settings, PmsRunnerOptions options, QObject *parent)
    : QObject(parent),
      settings_(std::move(settings)),
      options_(std::move(options)),
      cards_(std::make_unique<WorkerCardRunner>()),
      keys_(*cards_, KeyServiceOptions{settings_.encoder, options_.encoderBusy}),
      link_([this] {
          LinkConfig c = options_.link;
          c.version = (settings_.version.isEmpty() ? QStringLiteral(PARDOVA_VERSION) : settings_.version).toStdString();
          return c;
      }()),
      socket_(new QTcpSocket(this)),
      nextRetry_(options_.firstRetry) {
    // The link goes to the configured address itself, never through a proxy of the environment.
    socket_->setProxy(QNetworkProxy::NoProxy);
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    connect(socket_, &QTcpSocket::connected, this, &PmsRunner::onConnected);
    connect(socket_, &QTcpSocket::readyRead, this, &PmsRunner::onReadyRead);
    connect(socket_, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState) onUnconnected();
    });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        setError(socket_->errorString());
        log("error", socket_->errorString().toStdString());
    });
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
    connect(&wake_, &QTimer::timeout, this, &PmsRunner::onTimer);
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &PmsRunner::connectNow);
}

PmsRunner::~PmsRunner() {
    socket_->disconnect(this);
    socket_->abort();
}

void PmsRunner::start() {
    if (started_) return;
    started_ = true;
    log("start", QStringLiteral("link to %1:%2").arg(settings_.host).arg(settings_.port).toStdString());
    connectNow();
}

void PmsRunner::connectNow() {
    if (stopping_ || socket_->state() != QAbstractSocket::UnconnectedState) return;
    log("connect", QStringLiteral("%1:%2").arg(settings_.host).arg(settings_.port).toStdString());
    socket_->connectToHost(settings_.host, settings_.port);
    Q_EMIT changed();
}

void PmsRunner::onConnected() {
    wasConnected_ = true;
    reader_.reset();
    log("connected", QStringLiteral("%1:%2").arg(settings_.host).arg(settings_.port).toStdString());
    apply(link_.connected(Clock::now()));
    Q_EMIT changed();
}

void PmsRunner::onReadyRead() {
    const QByteArray bytes = socket_->readAll();
    for (const Frame &frame :
         reader_.feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
        ++in_;
        log("in", frame.ok() ? logText(frame.record) : logText(frame.record) + "  (" + frame.error + ")");
        apply(link_.received(frame, Clock::now()));
        // A drop or stop while acting on a frame: what is left of the read belongs to no link.
        if (socket_->state() != QAbstractSocket::ConnectedState) break;
    }
    Q_EMIT changed();
}

void PmsRunner::onUnconnected() {
    wake_.stop();
    if (wasConnected_) {
        wasConnected_ = false;
        log("drop", "connection closed");
        apply(link_.disconnected(Clock::now()));
    }
    if (stopping_) {
        finishStop();
    } else if (started_ && !retry_.isActive()) {
        log("retry", QStringLiteral("in %1 s").arg(nextRetry_.count() / 1000.0).toStdString());
        retry_.start(nextRetry_);
        nextRetry_ = std::min(nextRetry_ * 2, options_.lastRetry);
    }
    Q_EMIT changed();
}

void PmsRunner::onTimer() {
    apply(link_.tick(Clock::now()));
    Q_EMIT changed();
}

void PmsRunner::apply(const LinkActions &actions) {
    for (const Record &r : actions.send)
        write(r);
    for (const Frame &f : actions.ignored)
        log("ignored", logText(f.record) + "  (" + f.error + ")");
    for (const Record &r : actions.undelivered)
        log("undelivered", logText(r));
    for (const Record &r : actions.requests)
        queue_.push_back(r);
    if (!actions.requests.empty()) scheduleQueue();
    if (link_.state() == LinkState::Alive) nextRetry_ = options_.firstRetry;
    for (const Frame &f : actions.refused) {
        log("refused", logText(f.record) + "  (" + f.error + ")");
        apply(link_.answer(refusalFor(f, link_.stamp()), Clock::now()));
    }
    if (actions.wakeAt)
        wake_.start(std::max(std::chrono::milliseconds(0), until(*actions.wakeAt)));
    else if (link_.state() == LinkState::Down)
        wake_.stop();
    // Last: closing may report the state change at once.
    if (actions.disconnect && socket_->state() != QAbstractSocket::UnconnectedState) {
        log("close", link_.state() == LinkState::Down && stopping_ ? "link ended" : "no answer from the PMS");
        socket_->disconnectFromHost();
    }
}

void PmsRunner::write(const Record &record) {
    if (socket_->state() != QAbstractSocket::ConnectedState) {
        log("undelivered", logText(record));
        return;
    }
    socket_->write(QByteArray::fromStdString(writeRecord(record)));
    ++out_;
    log("out", logText(record));
}

// The queue runs from the event loop, never from inside the slot that read the records, so that
// the socket's reads go on while a record is carried out.
void PmsRunner::scheduleQueue() {
    if (queueScheduled_ || handling_) return;
    queueScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            queueScheduled_ = false;
            runQueue();
        },
        Qt::QueuedConnection);
    Q_EMIT changed();
}

void PmsRunner::runQueue() {
    if (handling_) return;
    handling_ = true;
    while (!queue_.empty() && !stopping_) {
        const Record request = queue_.front();
        queue_.pop_front();
        Q_EMIT changed();
        // Card calls turn the event loop: new records queue meanwhile, and the connection may drop
        // and come back; the answer then waits in the link for its next start.
        const Record answer = keys_.handle(request);
        if (link_.state() != LinkState::Alive && !stopping_) log("kept", logText(answer) + "  (until the link is up)");
        apply(link_.answer(answer, Clock::now()));
        Q_EMIT answered(request, answer);
    }
    handling_ = false;
    Q_EMIT changed();
    if (stopping_) stop();
}

void PmsRunner::stop() {
    if (stopped_) return;
    stopping_ = true;
    retry_.stop();
    if (handling_) return;  // runQueue() comes back here when the record is done
    for (const Record &r : queue_)
        log("not carried out", logText(r));
    queue_.clear();
    if (socket_->state() == QAbstractSocket::ConnectedState && link_.state() != LinkState::Down) {
        if (link_.state() != LinkState::Ending) apply(link_.shutdown(Clock::now()));
    } else if (socket_->state() != QAbstractSocket::UnconnectedState) {
        socket_->abort();  // reports the state change, which ends the stop
    } else {
        finishStop();
    }
    Q_EMIT changed();
}

void PmsRunner::finishStop() {
    if (stopped_ || handling_) return;
    for (const Record &r : link_.shutdown(Clock::now()).undelivered)
        log("undelivered", logText(r));
    stopped_ = true;
    wake_.stop();
    log("stop", "link ended");
    Q_EMIT changed();
    Q_EMIT stopped();
}

PmsStatus PmsRunner::status() const {
    PmsStatus s;
    s.connected = socket_->state() == QAbstractSocket::ConnectedState;
    s.linkState = QString::fromLatin1(linkStateName(link_.state()));
    s.recordsIn = in_;
    s.recordsOut = out_;
    s.queued = static_cast<int>(queue_.size()) + (handling_ ? 1 : 0);
    s.lastError = lastError_;
    return s;
}

QString PmsRunner::logPath() const {
    const QString dir = options_.logDir.isEmpty() ? ProgramHome::writePath(QStringLiteral("logs")) : options_.logDir;
    return dir + QStringLiteral("/pms-") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral(".log");
}

// One line a happening; the records come as logText gives them, without card data.
void PmsRunner::log(const char *kind, const std::string &text) {
    const QString path = logPath();
    if (!log_.isOpen() || log_.fileName() != path) {
        log_.close();
        log_.setFileName(path);
        if (!log_.open(QIODevice::Append | QIODevice::Text)) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            if (!log_.open(QIODevice::Append | QIODevice::Text)) return;
        }
    }
    QByteArray line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")).toUtf8();
    line += QByteArray(kind).leftJustified(12, ' ');
    line += QByteArray::fromStdString(text);
    line += '\n';
    log_.write(line);
    log_.flush();
}

void PmsRunner::setError(const QString &error) {
    lastError_ = error;
    Q_EMIT changed();
}

}  // namespace pardova::pms
