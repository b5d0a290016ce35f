// pardova-pms: the PMS link as a service without windows.
//
//   pardova-pms [--home DIR]
//
// Opens the program folder's lock database as the program does, reads [PMS] Host, Port, Encoder
// and Version from its settings file, and keeps the link to the PMS until SIGTERM or SIGINT, which
// end the link with LE. Records, connects and drops go to logs/pms-YYYYMMDD.log of the program
// folder. Exit status 0 after a stop by signal; 1 when the settings or the database are not
// usable (the reason is on standard error); 2 for a wrong command line.
#include <QCoreApplication>
#include <cstdio>

#include "UserPrompt.h"
#include "app/cards/CardService.h"
#include "app/core/LockDb.h"
#include "app/core/ProgramHome.h"
#include "app/core/Settings.h"
#include "app/core/Startup.h"
#include "app/pms/PmsRunner.h"
#include "app/pms/StopSignal.h"

using namespace pardova;

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    ProgramHome::initialise(args);
    if (QString problem; !ProgramHome::prepare(&problem)) {
        std::fprintf(stderr, "pardova-pms: %s\n", qPrintable(problem));
        return 1;
    }
    if (!args.isEmpty()) {
        std::fprintf(stderr, "usage: pardova-pms [--home DIR]\n");
        return 2;
    }

    const pms::PmsSettings settings = pms::PmsSettings::read();
    if (const QString problem = settings.problem(); !problem.isEmpty()) {
        std::fprintf(stderr, "pardova-pms: %s in %s\n", qPrintable(problem), qPrintable(settingsPath()));
        return 1;
    }

    StderrUserPrompt prompt;
    StartupHooks hooks;  // no windows
    if (!PrepareDatabases(prompt, hooks)) {
        std::fprintf(stderr, "pardova-pms: the lock database is not available\n");
        return 1;
    }
    LoadSystemInfo();
    QString error;
    if (!ConnectLockDb(prompt, &error)) {
        std::fprintf(stderr, "pardova-pms: cannot connect to the lock database: %s\n", qPrintable(error));
        return 1;
    }

    pms::PmsRunnerOptions options;
    options.encoderBusy = CardCallInProgress;
    pms::PmsRunner runner(settings, options);
    QObject::connect(&runner, &pms::PmsRunner::stopped, &app, [] { QCoreApplication::exit(0); });
    pms::onStopSignal(&app, [&runner] { runner.stop(); });
    std::fprintf(stderr, "pardova-pms: link to %s:%u, log %s\n", qPrintable(settings.host), settings.port,
                 qPrintable(runner.logPath()));
    runner.start();
    return app.exec();
}
