/*
 * Serves the simulator panel by wrapping one virtual card store in SimCardDesk. Each operation
 * opens its own sim::StoreSession on the store, passing true where it saves and false where it
 * only reads, and gives up with a message when ok() fails. Blank cards get random UIDs and are
 * prepared from the settings file. A prepared Mifare blank is laid on the encoder for the card
 * library's M1EncryptCard call, and the encoder state from before is then saved back.
 * DescribeReadCard turns a card library read result into display lines.
 */
#include "app/sim/SimCards.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>

#include "IniFile.h"
#include "app/cards/CardPrep.h"
#include "app/cards/CardService.h"
#include "sim/BlankCards.h"

namespace pardova {

namespace {

// Gives the path in the file system's 8-bit encoding, as the sim library and IniFile take
// std::string paths.
std::string local(const QString &path) {
    return QFile::encodeName(path).toStdString();
}

}  // namespace

// Lock types other than 1, 2 and 4 have no simulated technology. For example, 3 gives nothing.
std::optional<sim::Technology> TechnologyForLockType(int lockType) {
    switch (lockType) {
        case 1:
            return sim::Technology::Sle4442;
        case 2:
            return sim::Technology::T5557;
        case 4:
            return sim::Technology::Mifare1k;
        default:
            return std::nullopt;
    }
}

SimCardDesk::SimCardDesk(const QString &storeDir, const QString &settingsPath)
    : store_(local(storeDir)), storeDir_(storeDir), settingsPath_(settingsPath) {}

std::optional<sim::Technology> SimCardDesk::configuredTechnology() const {
    // The card library reads the lock type with its own default, the contact card.
    const IniFile ini(local(settingsPath_));
    // Only the first character counts: "4" gives Mifare1k, "12" is read as 1 and gives Sle4442,
    // and an empty value or "x" gives nothing. A missing key reads as "1".
    const std::string text = ini.readString("Config", "LockType", "1");
    if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
    return TechnologyForLockType(text[0] - '0');
}

// Creates the store folder when needed. The encoder state is read once, and a card is marked
// onEncoder only while the encoder is attached and holds that id. Cards that fail to load are left
// out, and on a store error the list is empty.
std::vector<SimCardSummary> SimCardDesk::cards(QString *error) const {
    std::vector<SimCardSummary> out;
    if (!store_.create()) {
        if (error) *error = QStringLiteral("The card store %1 cannot be used.").arg(storeDir_);
        return out;
    }
    sim::StoreSession session(store_, false);
    if (!session.ok()) {
        if (error) *error = QStringLiteral("The card store %1 is not readable.").arg(storeDir_);
        return out;
    }
    const sim::EncoderState encoder = session.encoder();
    for (const std::string &id : session.cardIds()) {
        const auto card = session.loadCard(id);
        if (!card) continue;
        out.push_back({QString::fromStdString(id), QString::fromStdString(sim::technologyName(card->technology)),
                       QString::fromStdString(sim::toHex(card->uid.data(), card->uid.size())),
                       encoder.attached && encoder.cardId == id});
    }
    return out;
}

QString SimCardDesk::cardOnEncoder() const {
    // usable() is checked rather than create(), so asking which card is on the encoder never
    // creates the store folder.
    if (!store_.usable()) return {};
    sim::StoreSession session(store_, false);
    if (!session.ok()) return {};
    const sim::EncoderState e = session.encoder();
    return e.attached ? QString::fromStdString(e.cardId) : QString();
}

bool SimCardDesk::encoderAttached() const {
    // A store that is not usable counts as attached. A usable store whose session cannot be opened
    // counts as detached.
    if (!store_.usable()) return true;
    sim::StoreSession session(store_, false);
    return session.ok() && session.encoder().attached;
}

// The writable session is held from choosing the id through the save, so the id from nextId() and
// the saved card come from the same session.
QString SimCardDesk::createBlank(sim::Technology technology, QString *error) const {
    if (!store_.create()) {
        if (error) *error = QStringLiteral("The card store %1 cannot be used.").arg(storeDir_);
        return {};
    }
    sim::StoreSession session(store_, true);
    if (!session.ok()) {
        if (error) *error = QStringLiteral("The card store %1 is locked or not writable.").arg(storeDir_);
        return {};
    }
    std::vector<uint8_t> uid(sim::uidSize(technology));
    for (auto &b : uid)
        b = static_cast<uint8_t>(QRandomGenerator::global()->bounded(256));
    if (!uid.empty() && uid[0] == 0) uid[0] = 0x5A;  // a card number of zeros reads as no card
    sim::Card card = sim::factoryCard(technology, uid);
    card.id = session.nextId();
    // The blank preparation reads its values from the settings file at each call, so edited
    // settings apply to the next blank.
    sim::prepareBlank(card, sim::blankSettingsFrom(local(settingsPath_)));
    if (!session.saveCard(card)) {
        if (error) *error = QStringLiteral("The new card could not be saved in %1.").arg(storeDir_);
        return {};
    }
    return QString::fromStdString(card.id);
}

QString SimCardDesk::createBlank(sim::Technology technology, BlankKind kind, CardRunner &runner, QString *error,
                                 int16_t *libraryResult) const {
    // Starts at rlOK, so a caller sees another value only when the card library refused the card.
    if (libraryResult) *libraryResult = rlOK;
    const QString id = createBlank(technology, error);
    // Anything other than a Prepared Mifare blank is finished once the plain blank exists, and so
    // is a failed creation.
    if (id.isEmpty() || technology != sim::Technology::Mifare1k || kind == BlankKind::Factory) return id;
    // The card library's own locks are taken while it works on the card: the store is not held.
    sim::EncoderState before;
    {
        sim::StoreSession session(store_, true);
        // The state kept in before is the one saved back after the library call.
        if (session.ok()) before = session.encoder();
        if (!session.ok() || !session.saveEncoder({true, id.toStdString()})) {
            if (error) *error = QStringLiteral("The encoder state could not be saved.");
            return {};
        }
    }
    // The card library works on the card now lying on the encoder, with the hotel's record sector.
    const int16_t result = CallM1EncryptCard(runner, HotelCardSector());
    sim::StoreSession session(store_, true);
    // The earlier encoder state is saved back before the result is looked at, so it is restored on
    // success and on refusal alike.
    const bool restored = session.ok() && session.saveEncoder(before);
    if (result != rlOK) {
        // On refusal the new card is deleted and `error` is left untouched: the reason is the
        // library's code in libraryResult.
        if (session.ok()) session.deleteCard(id.toStdString());
        if (libraryResult) *libraryResult = result;
        return {};
    }
    // The key was written, but the encoder could not be restored: no id is given back, although
    // the card stays in the store.
    if (!restored) {
        if (error) *error = QStringLiteral("The encoder state could not be saved.");
        return {};
    }
    return id;
}

QString SimCardDesk::createBlank(QString *error) const {
    const auto technology = configuredTechnology();
    // Lock types without a simulated technology, such as 3, end here with a message.
    if (!technology) {
        if (error) *error = QStringLiteral("The lock type of the settings has no simulated cards.");
        return {};
    }
    return createBlank(*technology, error);
}

bool SimCardDesk::place(const QString &id, QString *error) const {
    sim::StoreSession session(store_, true);
    // Only a card that loads from the store can be placed, and it replaces whatever card the
    // encoder held.
    if (!session.ok() || !session.loadCard(id.toStdString())) {
        if (error) *error = QStringLiteral("There is no card %1 in the store.").arg(id);
        return false;
    }
    if (!session.saveEncoder({true, id.toStdString()})) {
        if (error) *error = QStringLiteral("The encoder state could not be saved.");
        return false;
    }
    return true;
}

bool SimCardDesk::remove(QString *error) const {
    sim::StoreSession session(store_, true);
    // Only the card id is cleared, so the attached flag keeps the value it had.
    sim::EncoderState e = session.ok() ? session.encoder() : sim::EncoderState{};
    e.cardId.clear();
    if (!session.ok() || !session.saveEncoder(e)) {
        if (error) *error = QStringLiteral("The encoder state could not be saved.");
        return false;
    }
    return true;
}

QString SimCardDesk::memoryDump(const QString &id) const {
    if (!store_.usable()) return {};
    sim::StoreSession session(store_, false);
    const auto card = session.ok() ? session.loadCard(id.toStdString()) : std::nullopt;
    if (!card) return {};
    QStringList lines;
    const auto &m = card->memory;
    // Example: 40 bytes of memory give three lines, at 0000, 0010 and 0020, and the last line has
    // 8 bytes.
    for (std::size_t at = 0; at < m.size(); at += 16) {
        const std::size_t n = std::min<std::size_t>(16, m.size() - at);
        QString hex = QString::fromStdString(sim::toHex(m.data() + at, n));
        // Spaces go in from the right, so the earlier positions stay valid. For example, "0a1b2c"
        // with n = 3 gets a space at 4 and then at 2, giving "0a 1b 2c".
        for (int i = int(n) - 1; i > 0; --i)
            hex.insert(i * 2, u' ');
        // The address is four zero-padded hex digits, so 32 becomes "0020".
        lines << QStringLiteral("%1  %2").arg(at, 4, 16, QLatin1Char('0')).arg(hex.toUpper());
    }
    return lines.join(u'\n');
}

QStringList DescribeReadCard(int result, const TCardInfo &info, const ReadCardLabels &labels) {
    QStringList out;
    // The result line is always first and shows the code with its key. A failed read stops after
    // it.
    out << QStringLiteral("%1 %2 (%3)").arg(labels.result).arg(result).arg(EncodeResultKey(result));
    if (result != rlOK) return out;
    out << QStringLiteral("%1 %2").arg(labels.number, CardNumberText(info));
    const int kind = info.Kind[0];
    out << QStringLiteral("%1 %2%3")
               .arg(labels.kind)
               .arg(kind)
               .arg(kind == CardKindBlank ? QStringLiteral(" (") + labels.blank + u')' : QString());
    // A blank card ends at its kind line and has no rooms or validity.
    if (kind == CardKindBlank) return out;
    // A guest card opens up to eight rooms; floor and building cards name their floors or
    // buildings in List1.
    QStringList rooms;
    if (kind == CardKindGuest) {
        // Room numbers of 0 are empty slots and are skipped. Kinds other than guest, floor and
        // building get no rooms line.
        for (int i = 0; i < 8; ++i)
            if (info.Targets[i] != 0) rooms << QString::number(info.Targets[i]);
    } else if (kind == CardKindFloor || kind == CardKindBuilding) {
        for (int i = 0; i < 4; ++i)
            if (info.List1[i] != 0) rooms << QString::number(info.List1[i]);
    }
    if (!rooms.isEmpty()) out << QStringLiteral("%1 %2").arg(labels.rooms, rooms.join(QStringLiteral(", ")));
    auto when = [](const int16_t t[6]) {
        // The times are copied because the card's own array is const and the year may need
        // changing.
        int16_t copy[6];
        std::copy(t, t + 6, copy);
        // A two-digit year is taken as 20xx, so 25 becomes 2025. A time that does not convert
        // shows as "-".
        if (copy[0] < 100) copy[0] = static_cast<int16_t>(copy[0] + 2000);
        const QDateTime d = CardTimeToDateTime(copy);
        return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("-");
    };
    // The copy's %1 and %2 are filled with the start and end times in one call.
    out << QString(labels.validity).arg(when(info.StartTime), when(info.EndTime));
    return out;
}

}  // namespace pardova
