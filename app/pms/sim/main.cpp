// pardova-pms-sim: the PMS's side of the PMS key interface, for trying the link and for tests.
//
//   pardova-pms-sim --port P [--script FILE] [--timeout SECONDS]
//
// Listens on 127.0.0.1:P (P = 0: a free port) for the lock system's connection, one at a time.
// On each connection it sends LS, waits for the lock system's LA and answers it with LA; from then
// on it sends the records of the script (FILE, or standard input when there is none), one record a
// line, written without STX/ETX:
//
//   KR|WS3|KC1|RN101|KTN|GA261213|GD261214|DT12:00|G#11122|GNSmith|
//   # a comment; blank lines are skipped too
//   !wait     wait for the answers of every key record sent so far
//   !drop     close the connection; the script goes on once the lock system is back and started
//
// Every record received is printed on standard output, one a line (card data masked); what
// happens to the connection goes to standard error, the first line being "listening on
// 127.0.0.1:PORT". An LS while the link is up is answered with LA, an LE with LE.
//
// Ends after the end of the script once every key record sent has its answer (exit status 0),
// when an awaited answer does not come within the time-out (default 30 s after the last answer:
// exit status 1), or on SIGTERM/SIGINT (exit status 0).
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <string>
#include <thread>

#include "app/pms/PmsLink.h"
#include "app/pms/PmsRecord.h"
#include "app/pms/StopSignal.h"

using namespace pardova::pms;

namespace {

bool isRequest(const std::string &type) {
    return type == "KR" || type == "KM" || type == "KD" || type == "KZ";
}

void note(const std::string &text) {
    std::fprintf(stderr, "pardova-pms-sim: %s\n", text.c_str());
    std::fflush(stderr);
}

class Simulator : public QObject {
public:
    explicit Simulator(int timeoutSeconds) {
        connect(&server_, &QTcpServer::newConnection, this, &Simulator::accept);
        timeout_.setSingleShot(true);
        timeout_.setInterval(timeoutSeconds * 1000);
        connect(&timeout_, &QTimer::timeout, this, [this] {
            note(std::to_string(sent_ - answers_) + " answer(s) missing after the time-out");
            end(1);
        });
    }

    bool listen(quint16 port) {
        if (!server_.listen(QHostAddress::LocalHost, port)) {
            note("cannot listen on port " + std::to_string(port) + ": " + server_.errorString().toStdString());
            return false;
        }
        server_.setMaxPendingConnections(1);
        note("listening on 127.0.0.1:" + std::to_string(server_.serverPort()));
        return true;
    }

    void addLine(std::string line) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        lines_.push_back(std::move(line));
        pump();
    }
    void endOfScript() {
        eof_ = true;
        pump();
    }
    void end(int code) {
        if (peer_) {
            peer_->disconnect(this);
            peer_->flush();
            peer_->disconnectFromHost();
        }
        QCoreApplication::exit(code);
    }

private:
    void accept() {
        while (QTcpSocket *next = server_.nextPendingConnection()) {
            if (peer_) {  // one lock system a port
                note("second connection refused");
                next->abort();
                next->deleteLater();
                continue;
            }
            peer_ = next;
            reader_.reset();
            alive_ = false;
            connect(peer_, &QTcpSocket::readyRead, this, &Simulator::read);
            connect(peer_, &QTcpSocket::disconnected, this, [this, socket = peer_] {
                note("connection closed");
                socket->deleteLater();
                if (peer_ == socket) {
                    peer_ = nullptr;
                    alive_ = false;
                }
            });
            note("connected");
            send(stamped("LS"));
        }
    }

    Record stamped(const char *type) const {
        Record r{type, {}};
        const auto [date, time] = localDateTime();
        r.set("DA", formatDate(date)).set("TI", formatTime(time));
        return r;
    }

    void send(const Record &r) {
        if (peer_) peer_->write(QByteArray::fromStdString(writeRecord(r)));
    }

    void read() {
        if (!peer_) return;
        const QByteArray bytes = peer_->readAll();
        for (const Frame &f :
             reader_.feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
            std::string line = logText(f.record);
            if (!f.ok()) line += "  (" + f.error + ")";
            std::fprintf(stdout, "%s\n", line.c_str());
            std::fflush(stdout);
            const std::string &type = f.record.type;
            if (type == "LA" && !alive_) {
                alive_ = true;
                started_ = true;
                note("link started");
                send(stamped("LA"));
            } else if (type == "LS" && alive_) {
                send(stamped("LA"));
            } else if (type == "LE") {
                send(stamped("LE"));
                alive_ = false;
                if (peer_) peer_->disconnectFromHost();
                return;
            } else if (type == "KA" || type == "KZ") {
                ++answers_;
                timeout_.start();
            }
        }
        pump();
    }

    // Sends the script's records while the link is up and nothing is awaited.
    void pump() {
        while (alive_ && peer_ && !lines_.empty()) {
            const std::string line = lines_.front();
            if (line.empty() || line[0] == '#') {
                lines_.pop_front();
            } else if (line == "!wait") {
                if (answers_ < sent_) {
                    if (!timeout_.isActive()) timeout_.start();
                    return;
                }
                lines_.pop_front();
            } else if (line == "!drop") {
                lines_.pop_front();
                note("dropping the connection");
                alive_ = false;
                peer_->flush();
                peer_->disconnectFromHost();
                return;
            } else {
                lines_.pop_front();
                QByteArray frame;
                frame += kStx;
                frame += QByteArray::fromStdString(line);
                frame += kEtx;
                peer_->write(frame);
                if (isRequest(line.substr(0, 2))) {
                    if (answers_ == sent_) timeout_.start();
                    ++sent_;
                }
            }
        }
        if (eof_ && lines_.empty() && started_) {
            if (answers_ >= sent_) {
                end(0);
            } else if (!timeout_.isActive()) {
                timeout_.start();
            }
        }
    }

    QTcpServer server_;
    QTcpSocket *peer_ = nullptr;
    FrameReader reader_;
    std::deque<std::string> lines_;
    bool eof_ = false;
    bool alive_ = false;
    bool started_ = false;  // the link was up once: an empty script ends after the start
    int sent_ = 0;
    int answers_ = 0;
    QTimer timeout_;
};

int usage() {
    std::fprintf(stderr, "usage: pardova-pms-sim --port P [--script FILE] [--timeout SECONDS]\n");
    return 2;
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    int port = -1;
    int timeout = 30;
    QString script;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        if (i + 1 >= args.size()) return usage();
        bool ok = true;
        if (a == QLatin1String("--port"))
            port = args[++i].toInt(&ok);
        else if (a == QLatin1String("--script"))
            script = args[++i];
        else if (a == QLatin1String("--timeout"))
            timeout = args[++i].toInt(&ok);
        else
            return usage();
        if (!ok) return usage();
    }
    if (port < 0 || port > 65535 || timeout < 1) return usage();

    Simulator sim(timeout);
    if (!sim.listen(static_cast<quint16>(port))) return 1;
    onStopSignal(&app, [] { QCoreApplication::exit(0); });

    if (!script.isEmpty()) {
        QFile file(script);
        if (!file.open(QIODevice::ReadOnly)) {
            note("cannot read " + script.toStdString());
            return 1;
        }
        while (!file.atEnd())
            sim.addLine(file.readLine().toStdString());
        sim.endOfScript();
    } else {
        // Standard input is read as it comes, so that a test or a person can type the records.
        std::thread([&sim] {
            std::string line;
            while (std::getline(std::cin, line))
                QMetaObject::invokeMethod(
                    &sim, [&sim, line] { sim.addLine(line); }, Qt::QueuedConnection);
            QMetaObject::invokeMethod(
                &sim, [&sim] { sim.endOfScript(); }, Qt::QueuedConnection);
        }).detach();
    }
    const int code = app.exec();
    // The reader of standard input may still wait for a line: the process ends without waiting
    // for it (nor running destructors it could still reach).
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}
