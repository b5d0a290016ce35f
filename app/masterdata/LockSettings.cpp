#include "app/masterdata/LockSettings.h"

#include "app/core/OperatorLog.h"

#include <vector>

#include "IniFile.h"
#include "Ports.h"
#include "Tarvik.h"
#include "app/core/Settings.h"

namespace pardova {

namespace {
constexpr const char *DefaultReader = "sim";

std::string s(const QString &text) {
    return text.toStdString();
}

ReaderLister &readerLister() {
    static ReaderLister lister;
    return lister;
}
}  // namespace

LockSoftInfo GetLockSoftInfo() {
    ReadLockInfo(LockInfo);
    const IniFile ini = settingsFile();
    LockSoftInfo info;
    info.HotelName = LockSystemInfo.HotelName;
    info.LeaveTime = LockSystemInfo.LeaveTime.toString(QStringLiteral("HH:mm:ss"));
    info.DayCount = LockSystemInfo.DayCount;
    info.TimeTolerance = LockSystemInfo.TimeTolerance;
    info.UseRoomID = LockSystemInfo.UseRoomID;
    info.LockType = LockInfo.LockType;
    info.CommPort = LockInfo.CommProt;
    info.Sector = LockInfo.Sector;
    info.Block = LockInfo.Block;
    info.KeyType = LockInfo.KeyType;
    info.KeyStr = LockInfo.KeyStr;
    info.Reader = QString::fromStdString(ini.readString(ini::Config, "Reader", DefaultReader));
    info.PcscReader = QString::fromStdString(ini.readString(ini::Config, "PcscReader"));
    for (int port = 1; port <= PortCount; ++port) {
        info.PortDevices[port - 1] =
            QString::fromStdString(ini.readString(ini::Ports, PortKey(port), DefaultPortDevice(port)));
    }
    return info;
}

SaveLockResult SaveLockSoftInfo(const LockSoftInfo &info, const LockSoftInfo &shown) {
    const auto leave = parseTimeOfDay(s(info.LeaveTime));
    if (!leave) return SaveLockResult::BadLeaveTime;
    if (info.LockType < 0 || info.LockType > 4) return SaveLockResult::BadLockType;
    if (info.CommPort < 0 || info.CommPort > 3) return SaveLockResult::BadPort;
    for (const QString &device : info.PortDevices) {
        if (!device.isEmpty() && !device.startsWith(u'/')) return SaveLockResult::BadDevice;
    }
    // A value that is not changed is not written: it is taken as the file has it.
    if (info.Reader != shown.Reader && !FitsSettingsValue(info.Reader)) return SaveLockResult::BadReader;
    if (info.PcscReader != shown.PcscReader && !FitsSettingsValue(info.PcscReader))
        return SaveLockResult::BadPcscReader;

    IniFile ini = settingsFile();
    // Only what changed: a value left as shown keeps its key as it is (or absent, so that its
    // default still holds).
    const QString reader = info.Reader.isEmpty() ? QString::fromLatin1(DefaultReader) : info.Reader;
    bool ok = (info.LockType == shown.LockType || ini.writeInteger(ini::Config, "LockType", info.LockType)) &&
              (info.CommPort == shown.CommPort || ini.writeInteger(ini::Config, "CommProt", info.CommPort)) &&
              (info.Block == shown.Block || ini.writeInteger(ini::Config, "Block", info.Block)) &&
              (info.KeyType == shown.KeyType || ini.writeInteger(ini::Config, "KeyType", info.KeyType)) &&
              (info.KeyStr == shown.KeyStr || ini.writeString(ini::Config, "KeyStr", s(info.KeyStr))) &&
              (info.HotelName == shown.HotelName || ini.writeString(ini::SystemInfo, "HotelName", s(info.HotelName))) &&
              (info.DayCount == shown.DayCount || ini.writeInteger(ini::SystemInfo, "DayCount", info.DayCount)) &&
              (info.LeaveTime == shown.LeaveTime || ini.writeTimeOfDay(ini::SystemInfo, "LeaveTime", *leave)) &&
              (info.TimeTolerance == shown.TimeTolerance ||
               ini.writeInteger(ini::SystemInfo, "TimeTolerance", info.TimeTolerance)) &&
              (info.UseRoomID == shown.UseRoomID || ini.writeBool(ini::SystemInfo, "UseRoomID", info.UseRoomID)) &&
              (info.Reader == shown.Reader || ini.writeString(ini::Config, "Reader", s(reader))) &&
              (info.PcscReader == shown.PcscReader || ini.writeString(ini::Config, "PcscReader", s(info.PcscReader)));
    // Only the port paths that differ from what the file says (or from the defaults) are written.
    for (int port = 1; ok && port <= PortCount; ++port) {
        const std::string device = s(info.PortDevices[port - 1]);
        const std::string now = ini.readString(ini::Ports, PortKey(port), DefaultPortDevice(port));
        if (!device.empty() && device != now) ok = ini.writeString(ini::Ports, PortKey(port), device);
    }
    if (!ok) return SaveLockResult::WriteFailed;
    // What changed, by name: the values stay out of the log (the card key is one of them).
    QStringList changed;
    auto note = [&changed](bool differs, const char *name) {
        if (differs) changed << QString::fromLatin1(name);
    };
    note(info.LockType != shown.LockType, "LockType");
    note(info.CommPort != shown.CommPort, "CommProt");
    note(info.Block != shown.Block, "Block");
    note(info.KeyType != shown.KeyType, "KeyType");
    note(info.KeyStr != shown.KeyStr, "KeyStr");
    note(info.HotelName != shown.HotelName, "HotelName");
    note(info.DayCount != shown.DayCount, "DayCount");
    note(info.LeaveTime != shown.LeaveTime, "LeaveTime");
    note(info.TimeTolerance != shown.TimeTolerance, "TimeTolerance");
    note(info.UseRoomID != shown.UseRoomID, "UseRoomID");
    note(info.Reader != shown.Reader, "Reader");
    note(info.PcscReader != shown.PcscReader, "PcscReader");
    note(info.PortDevices != shown.PortDevices, "Ports");
    TryLogOperatorAction(LockSystemInfo.OperatorID, LogAction::Settings,
                         QStringLiteral("lock system: ") + (changed.isEmpty() ? QStringLiteral("nothing changed")
                                                                              : changed.join(QStringLiteral(", "))));
    return SaveLockResult::Saved;
}

bool FitsSettingsValue(const QString &value) {
    if (value.size() > MaxSettingsValueLength) return false;
    if (value.isEmpty()) return true;
    for (const QChar c : value)
        if (c.category() == QChar::Other_Control) return false;
    if (value.front().isSpace() || value.back().isSpace() || value.front() == u'[') return false;
    const bool quoted =
        value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front();
    return !quoted;
}

PcscReaders PcscReaderList(const ReaderLister &lister) {
    // The library's count and buffer size are 16-bit: the largest buffer holds every list it gives.
    std::vector<char> buffer(32767, '\0');
    const int16_t rc = lister(buffer.data(), static_cast<int16_t>(buffer.size()));
    PcscReaders readers;
    if (rc >= 0) {
        buffer.back() = '\0';
        const QString text = QString::fromUtf8(buffer.data());
        readers.state = PcscReaders::State::Listed;
        readers.names = text.split(u'\n', Qt::SkipEmptyParts);
    } else if (rc == rlMakeCardMachineConn) {
        readers.state = PcscReaders::State::NoService;
    } else if (rc == rlNonSupportDoing) {
        readers.state = PcscReaders::State::NotBuilt;
    }
    return readers;
}

PcscReaders PcscReaderList() {
    const ReaderLister &lister = readerLister();
    return PcscReaderList(lister ? lister : ReaderLister(&ListReaders));
}

void SetPcscReaderLister(ReaderLister lister) {
    readerLister() = std::move(lister);
}

std::optional<QString> PcscReaderInUse() {
    const IniFile ini = settingsFile();
    if (ini.readString(ini::Config, "Reader", DefaultReader) != PcscReaderBackend) return std::nullopt;
    return QString::fromStdString(ini.readString(ini::Config, "PcscReader"));
}

}  // namespace pardova
