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
#include "app/core/ProgramHome.h"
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

// A new SQLite file, readable by its owner only (in a group-shared home: its group), in a folder
// made when missing.
bool createEmptyFile(const QString &path, QString *error) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        *error = QStringLiteral("The folder %1 cannot be created.").arg(info.absolutePath());
        return false;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          static_cast<mode_t>(ProgramHome::privateFileMode()));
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

// The file exists: it is used only when it is a lock database. A file that is not one is left
// as it is (it may be the hotel's data, damaged, and worth rescuing), and the operator is told why
// and offered the connection dialog to choose another.
bool checkExistingSQLite(const DbConnectionSettings &settings, UserPrompt &prompt,
                         const std::function<void()> &showConnectionDialog) {
    const QString problem = LockDbFileProblem(settings.DbPath);
    if (problem.isEmpty()) return true;
    prompt.message(Info,
                   QStringLiteral("The file %1 ([Client Config] DbPath) is not a lock database: %2.\n"
                                  "Choose the lock database in the database connection window, or restore a "
                                  "backup.")
                       .arg(QDir::toNativeSeparators(settings.DbPath), problem),
                   UserPrompt::Icon::Error);
    if (showConnectionDialog) showConnectionDialog();
    return false;
}

QString sqliteError(const QSqlError &error) {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) text = error.text().trimmed();
    return text;
}

// SQLITE_BUSY or SQLITE_LOCKED, also as an extended code.
bool isBusy(const QSqlError &error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok && ((code & 0xff) == 5 || (code & 0xff) == 6);
}

bool createSQLite(const DbConnectionSettings &settings, UserPrompt &prompt,
                  const std::function<void()> &showConnectionDialog) {
    if (QFileInfo::exists(settings.DbPath)) return checkExistingSQLite(settings, prompt, showConnectionDialog);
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
            return createSQLite(settings, prompt, showConnectionDialog);
        case 1:
            return createPostgreSQL(settings, prompt, showConnectionDialog);
        default:
            tellUnknownConnType(prompt, settings.ConnType);
            return false;
    }
}

QString LockDbFileProblem(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists()) return QStringLiteral("it does not exist");
    if (!info.isFile()) return QStringLiteral("it is not a file");
    if (info.size() == 0) return QStringLiteral("it is empty (0 bytes)");

    // Read only: looking must not change a file that may be damaged.
    PrivateConnection conn(Dialect(DbKind::SQLite));
    QSqlDatabase &db = conn.db();
    db.setDatabaseName(path);
    // A file that another connection holds locked is an SQLite database in use, not a damaged
    // one: the check does not wait for it and takes it as it is.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=0"));
    if (!db.open()) return QStringLiteral("it cannot be opened (%1)").arg(sqliteError(db.lastError()));

    // Reading the catalogue reads the file's header and first page: a file that is not an SQLite
    // database, or a copy cut short, fails here.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select name from sqlite_master where type = 'table'"))) {
        if (isBusy(q.lastError())) return {};
        return QStringLiteral("it is not a readable SQLite database (%1)").arg(sqliteError(q.lastError()));
    }
    QStringList tables;
    while (q.next())
        tables << q.value(0).toString().toLower();
    if (q.lastError().isValid()) {
        if (isBusy(q.lastError())) return {};
        return QStringLiteral("it is not a readable SQLite database (%1)").arg(sqliteError(q.lastError()));
    }
    if (!tables.contains(QStringLiteral("pardova_meta"))) {
        return tables.contains(QStringLiteral("operator"))
                   ? QStringLiteral("it has no schema version (table pardova_meta)")
                   : QStringLiteral("it is an SQLite database without the lock database's tables");
    }

    // SQLite writes whole pages; a file that ends inside one was cut short.
    QSqlQuery pages(db);
    if (pages.exec(QStringLiteral("PRAGMA page_size")) && pages.next()) {
        const qint64 pageSize = pages.value(0).toLongLong();
        if (pageSize > 0 && info.size() % pageSize != 0) {
            return QStringLiteral("it ends inside a page of %1 bytes (%2 bytes): it was cut short")
                .arg(pageSize)
                .arg(info.size());
        }
    }

    QSqlQuery meta(db);
    meta.setForwardOnly(true);
    if (!meta.prepare(QStringLiteral("select value from pardova_meta where name = ?"))) {
        return QStringLiteral("its schema version cannot be read (%1)").arg(sqliteError(meta.lastError()));
    }
    meta.addBindValue(QStringLiteral("schema_version"));
    if (!meta.exec()) {
        if (isBusy(meta.lastError())) return {};
        return QStringLiteral("its schema version cannot be read (%1)").arg(sqliteError(meta.lastError()));
    }
    bool isNumber = false;
    const int version = meta.next() ? meta.value(0).toString().toInt(&isNumber) : 0;
    if (!isNumber || version < 1) return QStringLiteral("it has no valid schema version");

    // A database of this program's version holds every table of it; an older or a newer one is
    // brought up to date, or refused, when it is connected.
    QStringList wanted;
    if (version == LockSchemaVersion) {
        for (const Table &t : LockTables())
            wanted << QString::fromLatin1(t.name).toLower();
    } else {
        wanted << QStringLiteral("operator");
    }
    QStringList missing;
    for (const QString &name : wanted) {
        if (!tables.contains(name)) missing << name;
    }
    if (!missing.isEmpty()) {
        return QStringLiteral("it lacks the table%1 %2")
            .arg(missing.size() > 1 ? QStringLiteral("s") : QString(), missing.join(QStringLiteral(", ")));
    }
    return {};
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
