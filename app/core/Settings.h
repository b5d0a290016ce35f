// The settings file "Pardova.ini" in the program folder and the records loaded from it.
//
// Every reader opens the file afresh; only LockSystemInfo and LockInfo keep copies.
#pragma once

#include <QString>
#include <QTime>
#include <cstdint>

namespace pardova {

class IniFile;

// Section names of the settings file.
namespace ini {
inline constexpr const char *SystemInfo = "SystemInfo";
inline constexpr const char *Config = "Config";
inline constexpr const char *ClientConfig = "Client Config";
inline constexpr const char *DefaultCommonDoors = "Default Common doors";
inline constexpr const char *Ports = "Ports";
inline constexpr const char *Security = "Security";
}  // namespace ini

// The time tolerance of a card's validity, in minutes: 0 to one day.
inline constexpr int MaxTimeTolerance = 1440;

// The start-up record: the settings read at start plus the logged-on operator.
struct TLockSystemInfo {
    QString HotelName;
    int32_t DayCount = 0;
    QTime LeaveTime;
    int32_t TimeTolerance = 0;
    QString OperatorID;
    int32_t OperatorGroupID = 0;
    QString Pass;
    int32_t LanguageID = 0;
    bool SettingsLoaded = false;
    bool UseRoomID = false;
    uint8_t ConnType = 0;
    int32_t DataExtension = 0;
    int32_t RoomExtension = 0;
    int32_t MoreGuestCards = 0;
    int32_t EncodeDirectly = 0;
    int32_t Lift = 0;
};

// The lock-system record of [Config], refilled when the lock-system settings dialog opens.
struct TLock_Info {
    uint8_t LockType = 0;
    uint8_t CommProt = 0;
    uint8_t Sector = 1;
    uint8_t Block = 0;
    uint8_t KeyType = 0;
    QString KeyStr = QStringLiteral("FFFFFFFFFFFF");
};

extern TLockSystemInfo LockSystemInfo;
extern TLock_Info LockInfo;
// Set by CreateLockDb when it has created the lock database in this run.
extern bool LockDbCreated;

// The on/off integers of the record count as on only when they are 1.
inline bool isOn(int32_t flag) {
    return flag == 1;
}

// Fills every field whose source is a key; OperatorID, OperatorGroupID and SettingsLoaded stay.
void ReadLockSystemInfo(TLockSystemInfo &info);
void ReadLockInfo(TLock_Info &info);
// 1 Company, 2 Tel, 3 Web from db/Information.ini; any other number gives empty text.
QString ReadSaleInfo(int which);

// The settings file of this program folder, and small typed accessors on it.
QString settingsPath();
IniFile settingsFile();

// Default view style of the room board and its range.
int ReadMainListViewStyle();
bool WriteMainListViewStyle(int style);

// The four default common-door words.
void ReadDefaultCommonDoors(uint16_t words[4]);
bool WriteDefaultCommonDoors(const uint16_t words[4]);

}  // namespace pardova
