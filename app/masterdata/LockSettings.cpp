/*
 * Backs the lock-system settings dialog. GetLockSoftInfo gathers what the dialog shows from the
 * start-up record and from the settings file as it is now. SaveLockSoftInfo checks every field
 * first and then writes only the values that differ from what the dialog started with, logging the
 * names of the changed keys. FitsSettingsValue decides whether a text survives the trip through
 * the settings file. The PC/SC reader listing goes through a replaceable lister so that tests can
 * supply the reader names.
 */
#include "app/masterdata/LockSettings.h"

#include "app/core/OperatorLog.h"

#include <vector>

#include "IniFile.h"
#include "Ports.h"
#include "Tarvik.h"
#include "app/core/Settings.h"

namespace pardova {

namespace {
// This reader is used when the Reader key is absent and when an empty reader is saved.
constexpr const char *DefaultReader = "sim";

std::string s(const QString &text) {
    return text.toStdString();
}

// The static lister starts empty and keeps whatever SetPcscReaderLister puts in it for the rest of
// the run.
ReaderLister &readerLister() {
    static ReaderLister lister;
    return lister;
}
}  // namespace

LockSoftInfo GetLockSoftInfo() {
    // LockInfo is refreshed from the file here, but hotel name, leave time, day count, tolerance
    // and UseRoomID come from the record read at start. A value saved earlier in this run
    // therefore shows only after a restart.
    ReadLockInfo(LockInfo);
    const IniFile ini = settingsFile();
    LockSoftInfo info;
    info.HotelName = LockSystemInfo.HotelName;
    // The time is formatted in 24-hour form, so 13:00 shows as "13:00:00".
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
    // Port numbers start at 1 and array slots at 0, so port 1 fills slot 0. A port without a key
    // shows its default device.
    for (int port = 1; port <= PortCount; ++port) {
        info.PortDevices[port - 1] =
            QString::fromStdString(ini.readString(ini::Ports, PortKey(port), DefaultPortDevice(port)));
    }
    return info;
}

SaveLockResult SaveLockSoftInfo(const LockSoftInfo &info, const LockSoftInfo &shown) {
    // The time is parsed before anything else, so an unreadable time refuses the save before any
    // write.
    const auto leave = parseTimeOfDay(s(info.LeaveTime));
    if (!leave) return SaveLockResult::BadLeaveTime;
    // The lock type must be 0 to 4 and the port index 0 to 3.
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
    // default still holds). The keys written are named in the log, without their values (the
    // card key is one of them).
    QStringList changed;
    // The lambda returns true for an unchanged value so that the && chain goes on. For a changed
    // value it records the key name and calls the given IniFile write member, and its result ends
    // the chain on failure.
    auto store = [&ini, &changed](bool differs, const char *section, const char *key, auto write, const auto &value) {
        if (!differs) return true;
        changed << QString::fromLatin1(key);
        return (ini.*write)(section, key, value);
    };
    // An empty reader is saved as "sim" rather than as an empty value.
    const QString reader = info.Reader.isEmpty() ? QString::fromLatin1(DefaultReader) : info.Reader;
    bool ok =
        store(info.LockType != shown.LockType, ini::Config, "LockType", &IniFile::writeInteger, info.LockType) &&
        store(info.CommPort != shown.CommPort, ini::Config, "CommProt", &IniFile::writeInteger, info.CommPort) &&
        store(info.Block != shown.Block, ini::Config, "Block", &IniFile::writeInteger, info.Block) &&
        store(info.KeyType != shown.KeyType, ini::Config, "KeyType", &IniFile::writeInteger, info.KeyType) &&
        store(info.KeyStr != shown.KeyStr, ini::Config, "KeyStr", &IniFile::writeString, s(info.KeyStr)) &&
        store(info.HotelName != shown.HotelName, ini::SystemInfo, "HotelName", &IniFile::writeString,
              s(info.HotelName)) &&
        store(info.DayCount != shown.DayCount, ini::SystemInfo, "DayCount", &IniFile::writeInteger, info.DayCount) &&
        store(info.LeaveTime != shown.LeaveTime, ini::SystemInfo, "LeaveTime", &IniFile::writeTimeOfDay, *leave) &&
        store(info.TimeTolerance != shown.TimeTolerance, ini::SystemInfo, "TimeTolerance", &IniFile::writeInteger,
              info.TimeTolerance) &&
        store(info.UseRoomID != shown.UseRoomID, ini::SystemInfo, "UseRoomID", &IniFile::writeBool, info.UseRoomID) &&
        store(info.Reader != shown.Reader, ini::Config, "Reader", &IniFile::writeString, s(reader)) &&
        store(info.PcscReader != shown.PcscReader, ini::Config, "PcscReader", &IniFile::writeString,
              s(info.PcscReader));
    // Only the port paths that differ from what the file says (or from the defaults) are written.
    for (int port = 1; ok && port <= PortCount; ++port) {
        // Each path is compared with what the file says now, or with the default, rather than with
        // `shown`.
        const std::string device = s(info.PortDevices[port - 1]);
        const std::string now = ini.readString(ini::Ports, PortKey(port), DefaultPortDevice(port));
        if (!device.empty() && device != now) ok = ini.writeString(ini::Ports, PortKey(port), device);
    }
    // After a failure, the keys written before it stay in the file and nothing is logged.
    if (!ok) return SaveLockResult::WriteFailed;
    if (info.PortDevices != shown.PortDevices) changed << QStringLiteral("Ports");
    TryLogOperatorAction(LockSystemInfo.OperatorID, LogAction::Settings,
                         QStringLiteral("lock system: ") + (changed.isEmpty() ? QStringLiteral("nothing changed")
                                                                              : changed.join(QStringLiteral(", "))));
    return SaveLockResult::Saved;
}

bool FitsSettingsValue(const QString &value) {
    // The length is checked first, so 256 characters are refused even though each character would
    // pass.
    if (value.size() > MaxSettingsValueLength) return false;
    if (value.isEmpty()) return true;
    for (const QChar c : value)
        if (c.category() == QChar::Other_Control) return false;
    if (value.front().isSpace() || value.back().isSpace() || value.front() == u'[') return false;
    // A value wrapped in matching quotes, such as "abc" with its quotes, is refused; a single
    // quote character alone has size 1 and passes.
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
        // The last byte is forced to NUL in case the lister filled the buffer to the end.
        buffer.back() = '\0';
        const QString text = QString::fromUtf8(buffer.data());
        readers.state = PcscReaders::State::Listed;
        // Each name ends with '\n', so "A\nB\n" yields the two names A and B with no empty entry.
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
    // An empty lister falls back to the card library's ListReaders.
    return PcscReaderList(lister ? lister : ReaderLister(&ListReaders));
}

void SetPcscReaderLister(ReaderLister lister) {
    // Passing an empty lister restores the card library's listing.
    readerLister() = std::move(lister);
}

std::optional<QString> PcscReaderInUse() {
    const IniFile ini = settingsFile();
    // When the Reader key is absent it counts as "sim", so the result is nothing; the PcscReader
    // value returned may be empty.
    if (ini.readString(ini::Config, "Reader", DefaultReader) != PcscReaderBackend) return std::nullopt;
    return QString::fromStdString(ini.readString(ini::Config, "PcscReader"));
}

}  // namespace pardova
