// pardova-admin: the installer's and the scripts' tool, on the program's own start-up code.
//
//   pardova-admin [--home DIR] init-db     make sure the lock database exists (created when missing)
//                                          and that an existing database file is a lock database
//   pardova-admin [--home DIR] check-db    the same, then print every table with its row count as JSON
//   pardova-admin [--home DIR] backup FILE   copy the embedded lock database to FILE (a new file)
//   pardova-admin [--home DIR] restore FILE  replace the embedded lock database with the backup FILE
//                                            (also a database file that is not a lock database)
//   pardova-admin [--home DIR] report KIND --pdf FILE [--lang 1033|2052] [--from YYYY-MM-DD]
//                 [--to YYYY-MM-DD] [--name TEXT] [--room N]
//                                          a report as PDF (openings, cards or guests)
//
// Exit status 0 on success; otherwise the reason is on standard error.
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Print.h"
#include "UserPrompt.h"
#include "app/admin/Report.h"
#include "app/core/Backup.h"
#include "app/core/Database.h"
#include "app/core/Dialect.h"
#include "app/core/LockDb.h"
#include "app/core/ProgramHome.h"
#include "app/core/Startup.h"

using namespace pardova;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: pardova-admin [--home DIR] COMMAND\n"
                 "  init-db    create the lock database when it is missing\n"
                 "  check-db   print the lock database's tables and row counts as JSON\n"
                 "  backup FILE    copy the embedded lock database to FILE (never overwritten)\n"
                 "  restore FILE   replace the embedded lock database with the backup FILE\n"
                 "%s",
                 ReportUsage());
    return 2;
}

int checkDb(UserPrompt &prompt) {
    LoadSystemInfo();
    QString error;
    if (!ConnectLockDb(prompt, &error)) {
        std::fprintf(stderr, "pardova-admin: cannot connect to the lock database: %s\n", qPrintable(error));
        return 1;
    }
    QJsonObject tables;
    QStringList names = Dialect::storedTableNames(dm->conn());
    names.sort();
    for (const QString &name : names) {
        // Whoever could create tables chose the name: it is quoted as an identifier, never pasted.
        QSqlQuery q(dm->conn());
        if (!q.exec(QStringLiteral("select count(*) from ") + dm->dialect().quoteIdentifier(name)) || !q.next()) {
            std::fprintf(stderr, "pardova-admin: cannot count %s: %s\n", qPrintable(name),
                         qPrintable(q.lastError().text()));
            return 1;
        }
        tables.insert(name.toLower(), q.value(0).toLongLong());
    }
    std::printf(
        "%s\n",
        QJsonDocument(QJsonObject{{QStringLiteral("tables"), tables}}).toJson(QJsonDocument::Compact).constData());
    return 0;
}

int report(BackupResult result, const QString &file, const QString &error) {
    switch (result) {
        case BackupResult::Done:
            return 0;
        case BackupResult::TargetExists:
            std::fprintf(stderr, "pardova-admin: %s exists already; nothing was overwritten\n", qPrintable(file));
            break;
        case BackupResult::SourceMissing:
            std::fprintf(stderr, "pardova-admin: %s does not exist\n", qPrintable(file));
            break;
        case BackupResult::NotLockDb:
            std::fprintf(stderr, "pardova-admin: %s is not a lock database\n", qPrintable(file));
            break;
        case BackupResult::ServerDatabase:
            std::fprintf(stderr,
                         "pardova-admin: the lock database is on the PostgreSQL server; back it up there, e.g.\n  %s\n",
                         qPrintable(ServerBackupHint()));
            break;
        case BackupResult::Failed:
            std::fprintf(stderr, "pardova-admin: copying failed: %s\n", qPrintable(error));
            break;
    }
    return 1;
}

}  // namespace

int main(int argc, char *argv[]) {
    // A report draws its texts with widgets: it needs an application with a (screenless) display.
    bool reporting = false;
    for (int i = 1; i < argc; ++i)
        reporting = reporting || std::strcmp(argv[i], "report") == 0;
    if (reporting && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app(reporting ? new QApplication(argc, argv) : new QCoreApplication(argc, argv));
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    ProgramHome::initialise(args);
    if (QString problem; !ProgramHome::prepare(&problem)) {
        std::fprintf(stderr, "pardova-admin: %s\n", qPrintable(problem));
        return 1;
    }
    reporting = !args.isEmpty() && args[0] == QLatin1String("report");
    if (args.isEmpty() || (!reporting && args.size() > 2)) return usage();
    const bool withFile = args[0] == QLatin1String("backup") || args[0] == QLatin1String("restore");
    if (!reporting && withFile != (args.size() == 2)) return usage();

    StderrUserPrompt prompt;
    StartupHooks hooks;  // no windows
    if (!PrepareDatabases(prompt, hooks)) {
        // A restore is how a damaged database file is mended: it goes on over a file that is there.
        const QString file = EmbeddedLockDbPath();
        if (args[0] != QLatin1String("restore") || file.isEmpty() || !QFileInfo(file).isFile()) {
            std::fprintf(stderr, "pardova-admin: the lock database is not available\n");
            return 1;
        }
    }
    if (args[0] == QLatin1String("init-db")) return 0;
    if (args[0] == QLatin1String("check-db")) return checkDb(prompt);
    if (reporting) {
        LoadSystemInfo();
        QString error;
        if (!ConnectLockDb(prompt, &error)) {
            std::fprintf(stderr, "pardova-admin: cannot connect to the lock database: %s\n", qPrintable(error));
            return 1;
        }
        PrintSetLanguageDatabase(ProgramHome::writePath(QStringLiteral("db/Language.db")).toUtf8().constData());
        return RunReportCommand(args.mid(1));
    }
    QString error;
    if (args[0] == QLatin1String("backup")) return report(BackupLockDb(args[1], &error), args[1], error);
    if (args[0] == QLatin1String("restore")) {
        LoadSystemInfo();
        ConnectLockDb(prompt);
        return report(RestoreLockDb(args[1], &error), args[1], error);
    }
    return usage();
}
