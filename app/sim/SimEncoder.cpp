/*
 * Locates the simulator's card store and starts the serial encoder simulator for the lifetime of a
 * SimulatedEncoder. The constructor launches the simulator with the store and a link path, then
 * waits briefly for the link to appear. The destructor stops it.
 */
#include "app/sim/SimEncoder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include "IniFile.h"
#include "app/core/ProgramHome.h"
#include "app/core/Settings.h"

namespace pardova {

QString SimulatorStore() {
    const QString store = QString::fromStdString(settingsFile().readString(ini::Config, "SimStore"));
    // An empty SimStore gives the "sim" folder. A relative name is taken under the program's
    // writable folder.
    if (store.isEmpty()) return ProgramHome::writePath(QStringLiteral("sim"));
    return QDir::isAbsolutePath(store) ? store : ProgramHome::writePath(store);
}

bool SimulatedEncoderInUse() {
    // When the Reader key is missing, the simulated encoder counts as chosen.
    return settingsFile().readString(ini::Config, "Reader", "sim") == "sim";
}

SimulatedEncoder::SimulatedEncoder(const QString &simulator) {
    // No process is started when another reader is chosen or the simulator is missing, and
    // running() is then false.
    if (!SimulatedEncoderInUse()) return;
    const QString exe =
        simulator.isEmpty() ? ProgramHome::executableDir() + QStringLiteral("/pardova-encoder-sim") : simulator;
    if (!QFileInfo::exists(exe)) return;
    const QString store = SimulatorStore();
    const QString link = store + QStringLiteral("/encoder.tty");
    QDir().mkpath(store);
    // An old link is removed so that the wait below only ends for the link of this run.
    QFile::remove(link);
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->setStandardOutputFile(QProcess::nullDevice());
    process_->start(
        exe, {QStringLiteral("--store"), store, QStringLiteral("--link"), link, QStringLiteral("--with-parent")});
    if (!process_->waitForStarted(5000)) {
        process_.reset();
        return;
    }
    // Ready once its line exists.
    const QDeadlineTimer deadline(5000);
    // Waits up to 5 seconds, in steps of 20 ms, and stops early if the simulator exits. The
    // constructor returns even when the link never appears.
    while (!QFileInfo(link).isSymLink() && !deadline.hasExpired() && process_->state() == QProcess::Running) {
        process_->waitForFinished(20);
    }
}

SimulatedEncoder::~SimulatedEncoder() {
    if (!process_) return;
    // A polite end is tried for 3 seconds before the process is killed.
    process_->terminate();
    if (!process_->waitForFinished(3000)) process_->kill();
    process_->waitForFinished(1000);
}

bool SimulatedEncoder::running() const {
    return process_ && process_->state() == QProcess::Running;
}

}  // namespace pardova
