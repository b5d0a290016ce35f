// The opening records: every opening a lock logged, brought to the desk on a data card. The card
// is read through the card library, its records are stored in table opendoorrecord in one
// transaction, and the stored records are listed (optionally for a range of days), deleted and
// printed. No widgets: the opening-records window shows what this reads.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "app/cards/CardService.h"
#include "app/core/RecordTable.h"

namespace pardova {

class UserPrompt;

// One opening as it is stored.
struct OpeningRecord {
    int room = 0;
    QString rom;         // the card's number, 8 hex digits ("00000000" for the time card's record)
    QDateTime openTime;  // seconds 0
    int cardType = 0;    // the record type, 2 to 10

    bool operator==(const OpeningRecord &) const = default;
};

// The stored opening of a record the card library gave; nothing when its date and time make no
// moment (such a record cannot be stored).
std::optional<OpeningRecord> OpeningRecordFrom(const TOpenDoorRecord &record);

// Takes the records of the data card read last, one after the other, until the library has no
// further one (or answers anything but rlOK). One card step through `runner`.
QList<OpeningRecord> TakeOpeningRecords(CardRunner &runner);

// Reads the data card on the encoder and takes its records, as one card step. When the card
// cannot be read the encoder's message is shown and nothing comes back.
std::optional<QList<OpeningRecord>> ReadDataCardRecords(UserPrompt &prompt, CardRunner &runner);

// Called while records are stored with the number stored so far.
using StoreProgress = std::function<void(qsizetype stored)>;

// Stores the records in one transaction: all of them or, when the database fails, none (DbError).
void StoreOpeningRecords(const QList<OpeningRecord> &records, const StoreProgress &progress = {});

// Deletes every stored record; how many went. Throws DbError.
int DeleteOpeningRecords();

// Which records the list holds: all, or those of a range of whole days.
struct OpeningRecordFilter {
    std::optional<QDate> first, last;  // both or neither; none when first is after last
};

// One row of the list.
struct OpeningRecordRow {
    QString buildingName;  // of the record's room; empty when no such room exists
    int room = 0;
    QString keyKind;  // the key-kind title of the record type
    QString rom;
    QDateTime openTime;
};

// The stored records the filter finds, by opening time, then room. Throws DbError.
QList<OpeningRecordRow> FindOpeningRecords(const OpeningRecordFilter &filter = {});

// The list as the window shows and the report prints it: building (the report's field
// "Buiding"), room, card type, card number, opening time; the time as ShownDateTime writes it.
QList<RecordTableModel::Column> OpeningRecordColumns();
QList<QStringList> OpeningRecordTexts(const QList<OpeningRecordRow> &rows, const QLocale &shown);

}  // namespace pardova
