/*
 * Reads and writes the program's settings file through IniFile, and holds the start-up record, the
 * lock-system record and the flag for a newly created lock database. Every reader and writer opens
 * the file afresh through settingsFile(). Readers fall back to a default when a key is absent or
 * its number does not fit in 32 bits, and some also clamp or range-check what they read. The
 * writers report failure as false.
 */
#include "app/core/Settings.h"

#include <algorithm>

#include "IniFile.h"
#include "LockType.h"
#include "app/core/ProgramHome.h"

namespace pardova {

TLockSystemInfo LockSystemInfo;
TLock_Info LockInfo;
bool LockDbCreated = false;

namespace {

std::string s(const QString &text) {
    return text.toStdString();
}
QString q(const std::string &text) {
    return QString::fromStdString(text);
}

constexpr int DefaultLeaveTime = 13 * 3600;
constexpr int DefaultViewStyle = 3;

// A stored number outside the 32-bit range gives the default instead of a wrapped value; for
// example, 3000000000 yields `def`.
int32_t readInt(const IniFile &ini, const char *section, const char *key, int32_t def) {
    const long long v = ini.readInteger(section, key, def);
    return v < INT32_MIN || v > INT32_MAX ? def : static_cast<int32_t>(v);
}

}  // namespace

QString settingsPath() {
    return ProgramHome::settingsPath();
}

IniFile settingsFile() {
    return IniFile(s(settingsPath()));
}

void ReadLockSystemInfo(TLockSystemInfo &info) {
    const IniFile ini = settingsFile();
    info.HotelName = q(ini.readString(ini::SystemInfo, "HotelName"));
    info.DayCount = readInt(ini, ini::SystemInfo, "DayCount", 1);
    // The stored time of day comes back as seconds after midnight and becomes a QTime by adding
    // them to 00:00.
    info.LeaveTime = QTime(0, 0).addSecs(ini.readTimeOfDay(ini::SystemInfo, "LeaveTime", DefaultLeaveTime));
    // The tolerance widens a card's validity at both ends: at most a day.
    info.TimeTolerance = std::clamp(readInt(ini, ini::SystemInfo, "TimeTolerance", 0), 0, MaxTimeTolerance);
    info.Pass = q(ini.readString(ini::SystemInfo, "Pass"));
    info.LanguageID = readInt(ini, ini::SystemInfo, "LanguageID", 1033);
    info.UseRoomID = ini.readBool(ini::SystemInfo, "UseRoomID", false);
    info.DataExtension = readInt(ini, ini::SystemInfo, "DataExtension", 0);
    info.Lift = readInt(ini, ini::SystemInfo, "Lift", 0);
    info.RoomExtension = readInt(ini, ini::SystemInfo, "RoomExtension", 0);
    info.MoreGuestCards = readInt(ini, ini::SystemInfo, "MoreGuestCards", 0);
    info.EncodeDirectly = readInt(ini, ini::SystemInfo, "EncodeDirectly", 0);
    // Unlike the other fields, ConnType comes from the [Client Config] section, where
    // SaveConnConfig writes it.
    info.ConnType = static_cast<uint8_t>(readInt(ini, ini::ClientConfig, "ConnType", 0));
}

void ReadLockInfo(TLock_Info &info) {
    const IniFile ini = settingsFile();
    info.LockType = static_cast<uint8_t>(readInt(ini, ini::Config, "LockType", DefaultLockType));
    info.CommProt = static_cast<uint8_t>(readInt(ini, ini::Config, "CommProt", 0));
    info.Sector = static_cast<uint8_t>(readInt(ini, ini::Config, "Sector", 1));
    info.Block = static_cast<uint8_t>(readInt(ini, ini::Config, "Block", 0));
    info.KeyType = static_cast<uint8_t>(readInt(ini, ini::Config, "KeyType", 0));
    info.KeyStr = q(ini.readString(ini::Config, "KeyStr", "FFFFFFFFFFFF"));
}

QString ReadSaleInfo(int which) {
    // Numbers other than 1 to 3 return empty text without opening any file.
    const char *key = which == 1 ? "Company" : which == 2 ? "Tel" : which == 3 ? "Web" : nullptr;
    if (!key) return {};
    // The sale details come from their own file, db/Information.ini, and not from the settings
    // file.
    const IniFile info(s(ProgramHome::readPath(QStringLiteral("db/Information.ini"))));
    return q(info.readString("Sale", key));
}

int ReadMainListViewStyle() {
    const int v = readInt(settingsFile(), ini::SystemInfo, "MainListView_ViewStyle", DefaultViewStyle);
    // A stored style outside 0 to 3 is replaced by the default; for example, 7 gives 3.
    return v >= 0 && v <= 3 ? v : DefaultViewStyle;
}

bool WriteMainListViewStyle(int style) {
    IniFile ini = settingsFile();
    return ini.writeInteger(ini::SystemInfo, "MainListView_ViewStyle", style);
}

void ReadDefaultCommonDoors(uint16_t words[4]) {
    const IniFile ini = settingsFile();
    const char *keys[4] = {"D0", "D1", "D2", "D3"};
    for (int i = 0; i < 4; ++i)
        words[i] = static_cast<uint16_t>(ini.readInteger(ini::DefaultCommonDoors, keys[i], 0));
}

bool WriteDefaultCommonDoors(const uint16_t words[4]) {
    IniFile ini = settingsFile();
    const char *keys[4] = {"D0", "D1", "D2", "D3"};
    for (int i = 0; i < 4; ++i) {
        // Writing stops at the first failed word, and the words already written stay in the file.
        if (!ini.writeInteger(ini::DefaultCommonDoors, keys[i], words[i])) return false;
    }
    return true;
}

}  // namespace pardova
