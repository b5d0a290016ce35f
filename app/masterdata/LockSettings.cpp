#include "app/masterdata/LockSettings.h"

#include "IniFile.h"
#include "Ports.h"
#include "app/core/Settings.h"

namespace pardova {

namespace {
constexpr const char *DefaultReader = "sim";

std::string s(const QString &text) {
    return text.toStdString();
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
              (info.Reader == shown.Reader || ini.writeString(ini::Config, "Reader", s(reader)));
    // Only the port paths that differ from what the file says (or from the defaults) are written.
    for (int port = 1; ok && port <= PortCount; ++port) {
        const std::string device = s(info.PortDevices[port - 1]);
        const std::string now = ini.readString(ini::Ports, PortKey(port), DefaultPortDevice(port));
        if (!device.empty() && device != now) ok = ini.writeString(ini::Ports, PortKey(port), device);
    }
    return ok ? SaveLockResult::Saved : SaveLockResult::WriteFailed;
}

}  // namespace pardova
