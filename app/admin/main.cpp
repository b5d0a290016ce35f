// pardova-admin: the installer's and the scripts' tool, on the program's own start-up code.
//
//   pardova-admin [--home DIR] init-db     make sure the lock database exists (created when missing)
//   pardova-admin [--home DIR] check-db    the same, then print every table with its row count as JSON
//
// Exit status 0 on success; otherwise the reason is on standard error.
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QVariant>
#include <cstdio>

#include "core/Database.h"
#include "core/Dialect.h"
#include "core/LockDb.h"
#include "core/ProgramHome.h"
#include "core/Prompt.h"
#include "core/Startup.h"

using namespace pardova;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: pardova-admin [--home DIR] COMMAND\n"
                 "  init-db    create the lock database when it is missing\n"
                 "  check-db   print the lock database's tables and row counts as JSON\n");
    return 2;
}

int checkDb(Prompt &prompt) {
    LoadSystemInfo();
    QString error;
    if (!ConnectLockDb(prompt, &error)) {
        std::fprintf(stderr, "pardova-admin: cannot connect to the lock database: %s\n", qPrintable(error));
        return 1;
    }
    QJsonObject tables;
    QStringList names = Dialect::tableNames(dm->conn());
    names.sort();
    for (const QString &name : names) {
        // The name comes from the database's own catalogue, quoted as an identifier.
        QSqlQuery q(dm->conn());
        if (!q.exec(QStringLiteral("select count(*) from \"%1\"").arg(name)) || !q.next()) {
            std::fprintf(stderr, "pardova-admin: cannot count %s\n", qPrintable(name));
            return 1;
        }
        tables.insert(name, q.value(0).toLongLong());
    }
    std::printf(
        "%s\n",
        QJsonDocument(QJsonObject{{QStringLiteral("tables"), tables}}).toJson(QJsonDocument::Compact).constData());
    return 0;
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    ProgramHome::initialise(args);
    if (args.size() != 1)
        return usage();

    StderrPrompt prompt;
    StartupHooks hooks;  // no windows
    if (!PrepareDatabases(prompt, hooks)) {
        std::fprintf(stderr, "pardova-admin: the lock database is not available\n");
        return 1;
    }
    if (args[0] == QLatin1String("init-db"))
        return 0;
    if (args[0] == QLatin1String("check-db"))
        return checkDb(prompt);
    return usage();
}
