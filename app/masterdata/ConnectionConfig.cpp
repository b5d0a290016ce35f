#include "app/masterdata/ConnectionConfig.h"

#include <QFileInfo>

#include "IniFile.h"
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
    if (settings.ConnType > 1) return TryConnectResult::BadKind;
    if (settings.ConnType == 0 && !QFileInfo(settings.DbPath).isFile()) return TryConnectResult::FileMissing;
    PrivateConnection test(settings.dialect());
    const bool ok = OpenConnection(test.db(), settings, QString::fromLatin1(MaintenanceDatabase), error);
    return ok ? TryConnectResult::Connected : TryConnectResult::Failed;
}

bool SaveConnConfig(const DbConnectionSettings &settings) {
    LockSystemInfo.ConnType = settings.ConnType;
    IniFile ini = settingsFile();
    bool ok = ini.writeInteger(ini::ClientConfig, "ConnType", settings.ConnType) &&
              ini.writeString(ini::ClientConfig, "ServerName", settings.ServerName.toStdString()) &&
              ini.writeString(ini::ClientConfig, "UserName", settings.UserName.toStdString()) &&
              WriteServerPassword(settings.Password) &&
              ini.writeString(ini::ClientConfig, "DbPath", settings.DbPath.toStdString());
    if (ok && ini.hasKey(ini::ClientConfig, "Pass")) ok = ini.removeKey(ini::ClientConfig, "Pass");
    return ok;
}

}  // namespace pardova
