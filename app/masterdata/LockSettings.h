// What the lock-system settings dialog shows and saves.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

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
    QString Reader;                       // "sim" or a real reader back-end ("pcsc")
    QString PcscReader;                   // part of a PC/SC reader's name; empty: the first with a card
    std::array<QString, 12> PortDevices;  // device path of ports 1 to 12
};

// Fills LockInfo from the settings file and gathers what the dialog shows.
LockSoftInfo GetLockSoftInfo();

enum class SaveLockResult {
    Saved,
    BadLeaveTime,
    BadLockType,
    BadPort,
    BadDevice,
    BadReader,      // the reader back-end's name cannot be kept as a settings value
    BadPcscReader,  // nor the PC/SC reader's name
    WriteFailed
};

// Longest text a settings value of the dialog takes.
inline constexpr int MaxSettingsValueLength = 255;

// Checks everything first, then writes, in their order, the settings whose value differs from
// `shown` (what the dialog started from): a key the operator did not change stays as it is, or
// absent. Nothing is written when a value is refused. The new settings take effect at the next
// start.
SaveLockResult SaveLockSoftInfo(const LockSoftInfo &info, const LockSoftInfo &shown);

// Whether the settings file gives this text back as it is: one line of at most
// MaxSettingsValueLength characters, without control characters, surrounding blanks or
// surrounding quotes (which reading drops), not beginning with '['.
bool FitsSettingsValue(const QString &value);

// The back-end of the PC/SC readers, as [Config] Reader names it.
inline constexpr char PcscReaderBackend[] = "pcsc";

// The readers the PC/SC service knows, for choosing [Config] PcscReader.
struct PcscReaders {
    enum class State {
        Listed,     // names holds the readers (possibly none)
        NoService,  // the PC/SC service cannot be reached
        NotBuilt,   // the card library was built without PC/SC
        Failed,     // another failure of the listing
    };
    State state = State::Failed;
    QStringList names;  // in the service's order
};
// The card library's listing: the names, each ended by '\n', into a NUL-terminated buffer; the
// number of readers, or a result code.
using ReaderLister = std::function<int16_t(char *names, int16_t size)>;
// Asks the card library (or the lister tests put in its place). While the PC/SC service hangs,
// this waits up to [Config] PcscTimeout.
PcscReaders PcscReaderList();
PcscReaders PcscReaderList(const ReaderLister &lister);
// Test hook: the lister PcscReaderList() asks; empty gives back the card library's.
void SetPcscReaderLister(ReaderLister lister);

// The PC/SC reader the settings choose (empty: the first reader with a card), or nothing when
// [Config] Reader names another back-end.
std::optional<QString> PcscReaderInUse();

}  // namespace pardova
