// The simulated encoder's card desk: what the simulator panel of the main window shows and does
// with the virtual card store. No widgets.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/CardStore.h"

namespace pardova {

class CardRunner;
struct TCardInfo;

// A new Mifare blank as it comes from the factory, with the transport key, or as the hotel's
// card preparation leaves it, with the hotel's key on its record sector. The blanks of the other
// technologies are of one kind.
enum class BlankKind { Factory, Prepared };

// One virtual card as the panel lists it.
struct SimCardSummary {
    QString id;
    QString kind;  // technology name: "sle4442", "t5557", "mifare1k", ...
    QString uid;   // hex
    bool onEncoder = false;
};

// The technology of this system's cards for a [Config] LockType value: 1 SLE4442, 2 T5557,
// 4 MIFARE 1K; nothing for the others (iButton and TI locks have no simulated cards here).
std::optional<sim::Technology> TechnologyForLockType(int lockType);

class SimCardDesk {
public:
    // The store folder and the settings file (card constants, hotel code, lock type).
    SimCardDesk(const QString &storeDir, const QString &settingsPath);

    QString storeDir() const { return storeDir_; }
    // The technology of new blank cards, from the settings' lock type.
    std::optional<sim::Technology> configuredTechnology() const;

    std::vector<SimCardSummary> cards(QString *error = nullptr) const;
    // The card on the encoder, or empty text.
    QString cardOnEncoder() const;
    bool encoderAttached() const;

    // A new card of the technology, prepared as this system's blank (a Mifare card as from the
    // factory); its id, or empty text with the reason in `error`.
    QString createBlank(sim::Technology technology, QString *error = nullptr) const;
    QString createBlank(QString *error = nullptr) const;
    // The same of the kind: a prepared Mifare blank gets the hotel's key from the card library
    // (M1EncryptCard, through `runner`), lying on the encoder for that moment; the encoder then
    // holds what it held before. When the library refuses, the card is deleted again and
    // `libraryResult` holds its answer.
    QString createBlank(sim::Technology technology, BlankKind kind, CardRunner &runner, QString *error = nullptr,
                        int16_t *libraryResult = nullptr) const;
    // Lays the card on the encoder (attaching it), or takes the card off.
    bool place(const QString &id, QString *error = nullptr) const;
    bool remove(QString *error = nullptr) const;

    // The card's whole memory as hex, 16 bytes a line with their address; empty when unknown.
    QString memoryDump(const QString &id) const;

private:
    sim::CardStore store_;
    QString storeDir_;
    QString settingsPath_;
};

// What the card library read from a card, one line per fact: result, card number, kind, rooms
// and validity. `result` is ReadCard's result code; the labels are the window's texts
// (validity with %1 and %2 for the two times).
struct ReadCardLabels {
    QString result = QStringLiteral("Result:");
    QString number = QStringLiteral("Card number:");
    QString kind = QStringLiteral("Card kind:");
    QString blank = QStringLiteral("blank card");
    QString rooms = QStringLiteral("Rooms:");
    QString validity = QStringLiteral("Valid from %1 to %2");
};
QStringList DescribeReadCard(int result, const TCardInfo &info, const ReadCardLabels &labels = {});

}  // namespace pardova
