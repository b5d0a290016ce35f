#include "app/core/LockDb.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "IniFile.h"
#include "UserPrompt.h"
#include "app/core/Database.h"
#include "app/core/Password.h"
#include "app/core/Schema.h"
#include "app/core/Settings.h"

namespace pardova {

namespace {

const QString Info = QStringLiteral("Info");
const QString CreateError = QStringLiteral("Create lock database error!\n");

void tellUnknownConnType(UserPrompt &prompt, int type) {
    prompt.message(Info,
                   QStringLiteral("The settings file names database kind %1 ([Client Config] ConnType). "
                                  "Use 0 for the database file or 1 for a PostgreSQL server.")
                       .arg(type),
                   UserPrompt::Icon::Error);
}

// A new SQLite file, readable by its owner only, in a folder made when missing.
bool createEmptyFile(const QString &path, QString *error) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        *error = QStringLiteral("The folder %1 cannot be created.").arg(info.absolutePath());
        return false;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QStringLiteral("The file %1 cannot be created: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    ::close(fd);
    return true;
}

bool createSchemaOn(QSqlDatabase &db, const DbConnectionSettings &settings, UserPrompt &prompt) {
    LockDbCreated = true;
    const QString hash = HashPassword(InitialSeedPassword());
    if (hash.isEmpty()) {
        prompt.message(Info, CreateError + QStringLiteral("The seed password cannot be hashed."),
                       UserPrompt::Icon::Error);
        return false;
    }
    const QString error = CreateLockSchema(db, settings.dialect(), hash);
    if (!error.isEmpty()) {
        prompt.message(Info, CreateError + error, UserPrompt::Icon::Error);
        return false;
    }
    return true;
}

bool createSQLite(const DbConnectionSettings &settings, UserPrompt &prompt) {
    if (QFileInfo::exists(settings.DbPath)) return true;  // its contents are not examined
    QString error;
    if (!createEmptyFile(settings.DbPath, &error)) {
        prompt.message(Info, CreateError + error, UserPrompt::Icon::Error);
        return false;
    }
    bool ok = false;
    {
        PrivateConnection conn(settings.dialect());
        if (!OpenConnection(conn.db(), settings, {}, &error)) {
            prompt.message(Info, CreateError + error, UserPrompt::Icon::Error);
        } else {
            ok = createSchemaOn(conn.db(), settings, prompt);
        }
    }
    // The creation was rolled back: an empty file left behind would be taken as a database
    // at the next start, so it goes and the next start tries again.
    if (!ok) QFile::remove(settings.DbPath);
    return ok;
}

bool createPostgreSQL(const DbConnectionSettings &settings, UserPrompt &prompt,
                      const std::function<void()> &showConnectionDialog) {
    if (!IsValidDatabaseName(settings.DbName)) {
        prompt.message(Info,
                       QStringLiteral("The database name \"%1\" ([Client Config] DbName) may hold only letters, "
                                      "digits and underscores.")
                           .arg(settings.DbName),
                       UserPrompt::Icon::Error);
        return false;
    }
    QString error;
    {
        // The maintenance database: create the lock database there when it is missing.
        PrivateConnection master(settings.dialect());
        bool ok = OpenConnection(master.db(), settings, QStringLiteral("postgres"), &error);
        if (ok) {
            QSqlQuery q(master.db());
            ok = q.prepare(QStringLiteral("select 1 from pg_database where datname = ?"));
            q.addBindValue(settings.DbName);
            ok = ok && q.exec();
            if (ok && !q.next()) {
                // The name was checked above; an identifier cannot be bound.
                QSqlQuery create(master.db());
                if (!create.exec(QStringLiteral("create database \"%1\"").arg(settings.DbName))) {
                    // Another desk may have created it a moment ago.
                    ok = create.lastError().nativeErrorCode() == QLatin1String("42P04");
                    if (!ok) error = create.lastError().text();
                }
            } else if (!ok) {
                error = q.lastError().text();
            }
        }
        if (!ok) {
            master.db().close();
            if (showConnectionDialog) {
                showConnectionDialog();
            } else {
                prompt.message(Info, QStringLiteral("Conn error\n") + error, UserPrompt::Icon::Error);
            }
            return false;
        }
    }
    PrivateConnection conn(settings.dialect());
    if (!OpenConnection(conn.db(), settings, settings.DbName, &error)) {
        prompt.message(Info, QStringLiteral("Conn error"), UserPrompt::Icon::Error);
        return false;
    }
    const QStringList tables = Dialect::tableNames(conn.db());
    if (tables.contains(QStringLiteral("operator"))) return true;
    return createSchemaOn(conn.db(), settings, prompt);
}

}  // namespace

QString InitialSeedPassword() {
    return QString::fromStdString(settingsFile().readString(ini::Security, "InitialPassword", "1"));
}

bool CreateLockDb(UserPrompt &prompt, const std::function<void()> &showConnectionDialog) {
    return CreateLockDb(DbConnectionSettings::read(), prompt, showConnectionDialog);
}

bool CreateLockDb(const DbConnectionSettings &settings, UserPrompt &prompt,
                  const std::function<void()> &showConnectionDialog) {
    LockDbCreated = false;
    switch (settings.ConnType) {
        case 0:
            return createSQLite(settings, prompt);
        case 1:
            return createPostgreSQL(settings, prompt, showConnectionDialog);
        default:
            tellUnknownConnType(prompt, settings.ConnType);
            return false;
    }
}

bool ConnectLockDb(UserPrompt &prompt, QString *error) {
    DbConnectionSettings settings = DbConnectionSettings::read();
    settings.ConnType = LockSystemInfo.ConnType;
    if (settings.ConnType == 0 && !QFileInfo::exists(settings.DbPath)) {
        prompt.message(QStringLiteral("提示"), QStringLiteral("文件不存在！"), UserPrompt::Icon::Information);
        if (error) *error = QStringLiteral("%1 does not exist").arg(settings.DbPath);
        return false;
    }
    if (settings.ConnType > 1) return false;
    if (!dm) return false;
    return dm->connectTo(settings, error);
}

}  // namespace pardova
