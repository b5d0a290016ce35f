#include "app/setup/FirstStart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "IniFile.h"
#include "LockType.h"
#include "Ports.h"
#include "UsbDiscovery.h"
#include "app/cards/StaffCards.h"
#include "app/core/LockDb.h"
#include "app/core/ProgramHome.h"
#include "app/core/Settings.h"
#include "app/core/Startup.h"
#include "app/operators/Operators.h"

namespace pardova {

namespace {

std::function<QList<EncoderChoice>()> &serialLister() {
    static std::function<QList<EncoderChoice>()> lister;
    return lister;
}

QList<EncoderChoice> machineSerialPorts() {
    QList<EncoderChoice> found;
    const std::string root = usb::SysfsRoot();
    for (const usb::SerialBridge &bridge : usb::ListSerialBridges(root)) {
        found.append({EncoderChoice::Kind::Serial, QString::fromStdString(bridge.devicePath),
                      QString::fromStdString(bridge.product)});
    }
    // A built-in port the kernel found no UART behind has the type 0: it is left out.
    for (int port = 1; port <= 4; ++port) {
        const std::string tty = "ttyS" + std::to_string(port - 1);
        QFile type(QString::fromStdString(root + "/class/tty/" + tty + "/type"));
        if (!type.open(QIODevice::ReadOnly) || type.readAll().trimmed() == "0") continue;
        found.append({EncoderChoice::Kind::Serial, QString::fromStdString(usb::DevRoot() + "/" + tty), {}});
    }
    return found;
}

// The embedded file inside the program folder is named relative to it, so that the folder can move.
QString storedDbPath(const QString &path) {
    const QString absolute = EmbeddedDbFile(path);
    const QString relative = QDir(ProgramHome::home()).relativeFilePath(absolute);
    return relative.startsWith(QLatin1String("..")) ? absolute : relative;
}

DbConnectionSettings resolved(DbConnectionSettings settings) {
    if (settings.ConnType == 0) settings.DbPath = EmbeddedDbFile(settings.DbPath);
    return settings;
}

// Files the set-up writes that were not there before it; removed again when it fails.
struct Written {
    QStringList created;
    explicit Written(const QStringList &paths) {
        for (const QString &path : paths)
            if (!QFileInfo::exists(path)) created << path;
    }
    void undo() const {
        for (const QString &path : created)
            QFile::remove(path);
    }
};

}  // namespace

bool NeedsFirstStart() {
    return !QFileInfo::exists(ProgramHome::settingsPath());
}

QList<EncoderChoice> FoundSerialPorts() {
    return serialLister() ? serialLister()() : machineSerialPorts();
}

void SetSerialPortLister(std::function<QList<EncoderChoice>()> lister) {
    serialLister() = std::move(lister);
}

FoundEncoders FindEncoders() {
    FoundEncoders found;
    found.choices = {EncoderChoice{}};
    const PcscReaders pcsc = PcscReaderList();
    found.pcscState = pcsc.state;
    if (pcsc.state == PcscReaders::State::Listed && !pcsc.names.isEmpty()) {
        for (const QString &name : pcsc.names)
            found.choices.append({EncoderChoice::Kind::Pcsc, name, {}});
        found.choices.append({EncoderChoice::Kind::Pcsc, {}, {}});
    }
    found.choices.append(FoundSerialPorts());
    return found;
}

bool IsHotelCode(const QString &text) {
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{8}$"));
    return hex.match(text).hasMatch();
}

FirstStartChoices DefaultFirstStartChoices() {
    TLockSystemInfo system;
    ReadLockSystemInfo(system);
    TLock_Info lock;
    ReadLockInfo(lock);
    FirstStartChoices c;
    c.languageId = system.LanguageID;
    c.database = DbConnectionSettings::read();
    c.database.DbPath = storedDbPath(c.database.DbPath);
    c.lockType = lock.LockType;
    c.hotelName = system.HotelName;
    c.hotelCode = system.Pass.isEmpty() ? QString::fromLatin1(DefaultHotelCodeText) : system.Pass;
    return c;
}

QString EmbeddedDbFile(const QString &typed) {
    return QDir::cleanPath(QDir(ProgramHome::home()).absoluteFilePath(typed));
}

DatabaseProbe ProbeDatabase(const DbConnectionSettings &chosen) {
    DatabaseProbe probe;
    probe.result = TryConnect(resolved(chosen), &probe.error);
    probe.inUse = probe.result == TryConnectResult::Connected && LockDbExists(chosen);
    return probe;
}

bool LockDbExists(const DbConnectionSettings &chosen) {
    const DbConnectionSettings settings = resolved(chosen);
    if (settings.ConnType == 0) return QFileInfo(settings.DbPath).isFile();
    PrivateConnection probe(settings.dialect());
    if (!OpenConnection(probe.db(), settings, settings.DbName, nullptr)) return false;
    return probe.db().tables().contains(QStringLiteral("operator"), Qt::CaseInsensitive);
}

FirstStartResult ApplyFirstStart(const FirstStartChoices &choices, UserPrompt &prompt, QString *error) {
    // Everything is checked before anything is written.
    if (!choices.hotelName.isEmpty() && !FitsSettingsValue(choices.hotelName)) return FirstStartResult::BadHotelName;
    if (!IsHotelCode(choices.hotelCode)) return FirstStartResult::BadHotelCode;
    const QString password = choices.systemPassword.trimmed();
    const bool databaseInUse = LockDbExists(choices.database);
    if (password.isEmpty() && !databaseInUse) return FirstStartResult::PasswordEmpty;
    if (password != choices.repeatedPassword.trimmed()) return FirstStartResult::PasswordMismatch;
    if (!password.isEmpty() && password == InitialSeedPassword()) return FirstStartResult::PasswordIsSeed;

    const Written written({ProgramHome::settingsPath(), ServerPasswordFile()});
    auto undo = [&written](FirstStartResult result) {
        written.undo();
        return result;
    };

    // The language, the connection, the card settings and the hotel, as the settings windows
    // store them.
    ReadLockSystemInfo(LockSystemInfo);
    IniFile ini = settingsFile();
    if (!ini.writeInteger(ini::SystemInfo, "LanguageID", choices.languageId))
        return undo(FirstStartResult::WriteFailed);
    LockSystemInfo.LanguageID = choices.languageId;
    DbConnectionSettings database = choices.database;
    if (database.ConnType == 0) database.DbPath = storedDbPath(database.DbPath);
    if (!SaveConnConfig(database)) return undo(FirstStartResult::WriteFailed);
    // The connection window keeps the server database's name as the file has it; a first start
    // writes it when it is not the usual one, so that the desk opens the database it tested.
    if (database.ConnType == 1 && database.DbName != QLatin1String(DefaultServerDatabase) &&
        !ini.writeString(ini::ClientConfig, "DbName", database.DbName.toStdString()))
        return undo(FirstStartResult::WriteFailed);

    const LockSoftInfo shown = GetLockSoftInfo();
    LockSoftInfo lock = shown;
    lock.LockType = choices.lockType;
    lock.HotelName = choices.hotelName;
    lock.CommPort = 0;
    switch (choices.encoder.kind) {
        case EncoderChoice::Kind::Simulated:
            lock.Reader = QStringLiteral("sim");
            break;
        case EncoderChoice::Kind::Pcsc:
            lock.Reader = QString::fromLatin1(PcscReaderBackend);
            lock.PcscReader = choices.encoder.name;
            break;
        case EncoderChoice::Kind::Serial:
            // The encoder on port 1, which leads to the device chosen.
            lock.Reader = QStringLiteral("sim");
            lock.PortDevices[0] = choices.encoder.name;
            break;
    }
    switch (SaveLockSoftInfo(lock, shown)) {
        case SaveLockResult::Saved:
            break;
        case SaveLockResult::WriteFailed:
            return undo(FirstStartResult::WriteFailed);
        default:
            return undo(FirstStartResult::BadEncoder);
    }
    // A serial device named for port 1 is written even when it is the port's default: without
    // the key, the simulated encoder's line would stand in for it.
    if (choices.encoder.kind == EncoderChoice::Kind::Serial &&
        !ini.writeString(ini::Ports, PortKey(1), choices.encoder.name.toStdString()))
        return undo(FirstStartResult::WriteFailed);
    HotelCodeCard hotel;
    hotel.code = choices.hotelCode.toUpper();
    hotel.sector = lock.Sector;
    if (!InstallHotelCode(hotel)) return undo(FirstStartResult::WriteFailed);

    // The lock database, created when it is new, and SYSTEM's own password in place of the seed.
    StartupHooks hooks;
    hooks.checkLanguageDb = [] {};
    if (!PrepareDatabases(prompt, hooks)) return undo(FirstStartResult::DatabaseFailed);
    LoadSystemInfo();
    QString connectError;
    if (!ConnectLockDb(prompt, &connectError)) {
        if (error) *error = connectError;
        return undo(FirstStartResult::DatabaseFailed);
    }
    if (password.isEmpty()) return FirstStartResult::Done;
    const QString system = QString::fromUtf16(kSystemOperatorId);
    if (!HasSeedPassword(system)) return FirstStartResult::PasswordKept;
    switch (ChangePassword(system, InitialSeedPassword(), password, password, error)) {
        case PasswordChange::Changed:
            return FirstStartResult::Done;
        case PasswordChange::SeedPassword:
            return FirstStartResult::PasswordIsSeed;
        case PasswordChange::WrongOldPassword:
            // Another desk gave SYSTEM its own password in the meantime: that one stays.
            return FirstStartResult::PasswordKept;
        default:
            return FirstStartResult::PasswordFailed;
    }
}

}  // namespace pardova
