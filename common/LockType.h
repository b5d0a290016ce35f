// The lock and card technology of [Config] LockType: 0 iButton, 1 contact IC card, 2 proximity
// T5557, 3 TI proximity, 4 Mifare. One default for the program and the card library, so that a
// settings file without the key means the same technology to both.
#pragma once

namespace pardova {

enum LockTypeCode { LockTypeIButton = 0, LockTypeContact = 1, LockTypeT5557 = 2, LockTypeTi = 3, LockTypeMifare = 4 };

inline constexpr int DefaultLockType = LockTypeContact;
inline constexpr const char *DefaultLockTypeText = "1";

// The hotel code of [SystemInfo] Pass until the hotel's own is installed: eight hexadecimal digits.
inline constexpr const char *DefaultHotelCodeText = "7C4E2A91";

}  // namespace pardova
