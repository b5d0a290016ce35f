// What the lock-system settings dialog shows and saves.
#pragma once

#include <QString>
#include <array>

namespace pardova {

struct LockSoftInfo {
    // From the start-up record: the values in force since the last start.
    QString HotelName;
    QString LeaveTime;  // "hh:mm:ss" as shown and typed
    int DayCount = 1;
    int TimeTolerance = 0;
    bool UseRoomID = false;
    // From the settings file as it is now.
    int LockType = 1;  // 0 iButton, 1 contact IC card, 2 T5557, 3 TI, 4 Mifare
    int CommPort = 0;  // index: 0 is port 1
    int Sector = 1;
    int Block = 0;
    int KeyType = 0;
    QString KeyStr;
    QString Reader;                       // "sim" or a real reader back-end
    std::array<QString, 12> PortDevices;  // device path of ports 1 to 12
};

// Fills LockInfo from the settings file and gathers what the dialog shows.
LockSoftInfo GetLockSoftInfo();

enum class SaveLockResult { Saved, BadLeaveTime, BadLockType, BadPort, BadDevice, WriteFailed };

// Checks everything first, then writes, in their order, the settings whose value differs from
// `shown` (what the dialog started from): a key the operator did not change stays as it is, or
// absent. Nothing is written when a value is refused. The new settings take effect at the next
// start.
SaveLockResult SaveLockSoftInfo(const LockSoftInfo &info, const LockSoftInfo &shown);

}  // namespace pardova
