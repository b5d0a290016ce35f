// The first start of a program folder without a settings file: what the set-up wizard gathers
// (language, database, card technology and encoder, hotel, SYSTEM's password) and how it is
// stored, through the settings and database code the rest of the program uses.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "app/core/Database.h"
#include "app/masterdata/ConnectionConfig.h"
#include "app/masterdata/LockSettings.h"

namespace pardova {

class UserPrompt;

// True while the program folder has no settings file: the wizard runs before anything else.
bool NeedsFirstStart();

// The encoders a desk can choose at the first start.
struct EncoderChoice {
    enum class Kind { Simulated, Pcsc, Serial };
    Kind kind = Kind::Simulated;
    QString name;    // the PC/SC reader's name (empty: the first reader with a card) or the device path
    QString detail;  // what is known of a serial device (its USB product), for showing
    bool operator==(const EncoderChoice &) const = default;
};

// The serial devices found on this machine: the USB-to-serial bridges (with their product) and
// the built-in ports whose devices exist, in that order.
QList<EncoderChoice> FoundSerialPorts();
// Test hook: the list FoundSerialPorts() gives; empty gives back the machine's.
void SetSerialPortLister(std::function<QList<EncoderChoice>()> lister);

// The encoders to choose from, in this order: the simulated encoder, each PC/SC reader the
// service names and then "the first reader with a card" (when it names any), the serial ports
// found. The PC/SC listing waits up to [Config] PcscTimeout while the service hangs.
struct FoundEncoders {
    QList<EncoderChoice> choices;
    PcscReaders::State pcscState = PcscReaders::State::Failed;
};
FoundEncoders FindEncoders();

// Eight hexadecimal digits, as the locks and cards carry the hotel code.
bool IsHotelCode(const QString &text);

struct FirstStartChoices {
    int languageId = 1033;
    DbConnectionSettings database;  // ConnType, DbPath or ServerName, UserName, Password
    int lockType = 1;
    EncoderChoice encoder;
    QString hotelName;
    QString hotelCode;
    QString systemPassword;  // empty: SYSTEM keeps the password it has (only for a database in use)
    QString repeatedPassword;
};

// What the settings hold before the wizard has written anything (the defaults).
FirstStartChoices DefaultFirstStartChoices();

// Whether the chosen lock database is there already (then its operators are kept as they are):
// the embedded file exists, or the server database holds the operators' table. Opens a
// connection of its own; nothing is changed.
bool LockDbExists(const DbConnectionSettings &settings);

// The embedded database file as typed: a relative path is taken in the program folder.
QString EmbeddedDbFile(const QString &typed);

// The connection test of the database step: TryConnect on the chosen database (the embedded file
// as EmbeddedDbFile takes it), and whether the lock database is there already. Nothing is changed.
struct DatabaseProbe {
    TryConnectResult result = TryConnectResult::Failed;
    QString error;  // why it failed, or why it is not a lock database
    bool inUse = false;
};
DatabaseProbe ProbeDatabase(const DbConnectionSettings &chosen);

enum class FirstStartResult {
    Done,
    BadHotelName,   // not a settings value (see FitsSettingsValue)
    BadHotelCode,   // not eight hexadecimal digits
    PasswordEmpty,  // a new database needs SYSTEM's own password
    PasswordMismatch,
    PasswordIsSeed,  // the new password is the seed password everyone knows
    PasswordKept,    // stored everything, but SYSTEM has a password of its own already: not replaced
    BadEncoder,      // the settings refused the encoder choice
    WriteFailed,     // a settings file could not be written; nothing of the set-up is kept
    DatabaseFailed,  // the lock database could not be created or opened (told through the prompt);
                     // nothing of the set-up is kept
    PasswordFailed,  // the database refused the password change (`error`); the rest is stored
};

// Checks the choices, then writes them: the language, the connection (the server password to
// its owner-only file), the card settings and the hotel code into the settings file; creates or
// opens the lock database; replaces SYSTEM's seed password. A set-up that fails before the lock
// database is ready leaves no settings file behind, so the next start asks again.
FirstStartResult ApplyFirstStart(const FirstStartChoices &choices, UserPrompt &prompt, QString *error = nullptr);

}  // namespace pardova
