/*
 * Serves the database connection dialog. It loads the saved connection, tests a chosen one on a
 * connection of its own and saves it to [Client Config] with a line in the operator log.
 * TryConnect runs its checks in order: the kind, the SQLite file and its contents, opening the
 * server's maintenance database, and for PostgreSQL whether a database of the chosen name exists
 * and what it holds.
 */
#include "app/masterdata/ConnectionConfig.h"

#include "app/core/OperatorLog.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QStringList>

#include "IniFile.h"
#include "app/core/LockDb.h"
#include "app/core/Settings.h"

namespace pardova {

namespace {
// The server's maintenance database, there before the lock database is created.
constexpr const char *MaintenanceDatabase = "postgres";
}  // namespace

DbConnectionSettings LoadConnConfig() {
    return DbConnectionSettings::read();
}

TryConnectResult TryConnect(const DbConnectionSettings &settings, QString *error) {
    // Kind 0 works on a file at DbPath and kind 1 on a PostgreSQL server, so any larger kind is
    // refused before anything is opened.
    if (settings.ConnType > 1) return TryConnectResult::BadKind;
    // A missing file gives FileMissing without any error text; only NotALockDb and Failed fill
    // `error`.
    if (settings.ConnType == 0 && !QFileInfo(settings.DbPath).isFile()) return TryConnectResult::FileMissing;
    if (settings.ConnType == 0) {
        // Saving a file that is not a lock database would leave every desk unable to log on.
        const QString problem = LockDbFileProblem(settings.DbPath);
        if (!problem.isEmpty()) {
            if (error) *error = problem;
            return TryConnectResult::NotALockDb;
        }
    }
    PrivateConnection test(settings.dialect());
    if (!OpenConnection(test.db(), settings, QString::fromLatin1(MaintenanceDatabase), error))
        return TryConnectResult::Failed;
    if (settings.ConnType == 1) {
        QSqlQuery exists(test.db());
        // The name is bound as a parameter rather than written into the SQL text.
        exists.prepare(QStringLiteral("select 1 from pg_database where datname = ?"));
        exists.addBindValue(settings.DbName);
        // When the query fails or finds no row, the result is still Connected, because the start
        // creates the database later.
        if (exists.exec() && exists.next()) {
            PrivateConnection named(settings.dialect());
            if (!OpenConnection(named.db(), settings, settings.DbName, error)) return TryConnectResult::Failed;
            const QStringList tables = named.db().tables();
            // The presence of a table named operator, in any letter case, is what marks a lock
            // database.
            const bool lockDb = tables.contains(QStringLiteral("operator"), Qt::CaseInsensitive);
            // An empty database is accepted because the start creates the tables in it; only a
            // database with other tables and no operator table is refused.
            if (!tables.isEmpty() && !lockDb) {
                if (error)
                    *error =
                        QStringLiteral("the database %1 holds other tables and no lock tables").arg(settings.DbName);
                return TryConnectResult::NotALockDb;
            }
        }
    }
    return TryConnectResult::Connected;
}

bool SaveConnConfig(const DbConnectionSettings &settings) {
    // The in-memory ConnType changes even when a later write fails.
    LockSystemInfo.ConnType = settings.ConnType;
    IniFile ini = settingsFile();
    // The chain stops at the first failed write, and the keys written before it stay. The password
    // goes only through WriteServerPassword, never into the settings file.
    bool ok = ini.writeInteger(ini::ClientConfig, "ConnType", settings.ConnType) &&
              ini.writeString(ini::ClientConfig, "ServerName", settings.ServerName.toStdString()) &&
              ini.writeString(ini::ClientConfig, "UserName", settings.UserName.toStdString()) &&
              WriteServerPassword(settings.Password) &&
              ini.writeString(ini::ClientConfig, "DbPath", settings.DbPath.toStdString());
    // A Pass key left in [Client Config] is removed, so the password is kept only in its own file.
    if (ok && ini.hasKey(ini::ClientConfig, "Pass")) ok = ini.removeKey(ini::ClientConfig, "Pass");
    // Logged on the database in use now (the new settings take effect at the next start).
    if (ok)
        TryLogOperatorAction(LockSystemInfo.OperatorID, LogAction::Settings,
                             QStringLiteral("database connection: ") +
                                 (settings.ConnType == 1 ? QStringLiteral("server ") + settings.ServerName
                                                         : QStringLiteral("embedded database")));
    return ok;
}

}  // namespace pardova
