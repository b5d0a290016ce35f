/*
 * Turns the card library's opening records into stored rows, stores them in the opendoorrecord
 * table and lists them for the window and report. ReadDataCardRecords reads the data card and, in
 * the same runner call, TakeOpeningRecords drains the library's records through a
 * DirectCardRunner, so reading and taking form one card step. StoreOpeningRecords writes the taken
 * records in batched inserts within one transaction. FindOpeningRecords joins the stored rows with
 * key kinds, rooms and buildings, and OpeningRecordTexts turns them into the shown texts.
 */
#include "app/cards/OpeningRecords.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTime>
#include <QVariant>
#include <algorithm>

#include "Tarvik.h"
#include "UserPrompt.h"
#include "app/core/Database.h"
#include "app/core/RecordTable.h"

namespace pardova {

std::optional<OpeningRecord> OpeningRecordFrom(const TOpenDoorRecord &r) {
    const QDate day(r.When[0], r.When[1], r.When[2]);
    const QTime time(r.When[3], r.When[4], 0);
    // A date or time the values cannot make (month 13, hour 24) drops the record instead of
    // storing a bad time.
    if (!day.isValid() || !time.isValid()) return std::nullopt;
    OpeningRecord out;
    // Header bytes 0x01 and 0x2D give room 256 + 45 = 301.
    out.room = r.Header[0] * 256 + r.Header[1];
    out.cardType = r.RecType;
    out.openTime = QDateTime(day, time);
    if (r.RecType == CardKindTime) {
        // The time card's record: its bytes are no card number.
        out.rom = QStringLiteral("00000000");
    } else {
        // The four bytes go into a cleared block so that CardNumberText, which reads CardSn 3 to
        // 0, gives the eight hex digits.
        TCardInfo card = ClearedCardInfo();
        for (int i = 0; i < 4; ++i)
            card.CardSn[i] = r.CardBytes[i];
        out.rom = CardNumberText(card);
    }
    return out;
}

QList<OpeningRecord> TakeOpeningRecords(CardRunner &runner) {
    QList<OpeningRecord> out;
    runner.run([&out] {
        // The records come out of what the library read: no encoder traffic, one step for all.
        DirectCardRunner direct;
        TOpenDoorRecord record{};
        int16_t result;
        // Ends at the first result other than rlOK, which includes rlDataCardReadOver when the
        // records run out.
        while ((result = CallReadOneOpenDoorRecord(direct, record)) == rlOK) {
            if (const auto stored = OpeningRecordFrom(record)) out << *stored;
            // Reset so that fields the library leaves unset on the next call start at zero instead
            // of holding the previous record's values.
            record = {};
        }
        return result;
    });
    return out;
}

std::optional<QList<OpeningRecord>> ReadDataCardRecords(UserPrompt &prompt, CardRunner &runner) {
    QList<OpeningRecord> records;
    const int16_t read = runner.run([&records] {
        DirectCardRunner direct;
        const int16_t r = CallReadDataCard(direct);
        // Records are taken only after a successful read, and inside the same runner call.
        if (r == rlOK) records = TakeOpeningRecords(direct);
        return r;
    });
    if (read != rlOK) {
        ShowEncodeResult(prompt, read);
        // nullopt separates a failed read, already reported, from a card with no records (an empty
        // list).
        return std::nullopt;
    }
    return records;
}

void StoreOpeningRecords(const QList<OpeningRecord> &records, const StoreProgress &progress) {
    // No transaction is opened for an empty list.
    if (records.isEmpty()) return;
    // A full data card holds some 800 records: a hundred rows a statement (a server is asked nine
    // times, not eight hundred), each statement prepared once, one commit. The statements outlive
    // the transaction, so that the server frees them after a rollback too.
    constexpr qsizetype kBatch = 100;
    // statement(3) gives the first values group plus two more, so three rows of four placeholders.
    auto statement = [](qsizetype rows) {
        QString sql = QStringLiteral("insert into opendoorrecord (room, rom, opentime, cardtype) values (?, ?, ?, ?)");
        for (qsizetype i = 1; i < rows; ++i)
            sql.append(QStringLiteral(", (?, ?, ?, ?)"));
        return sql;
    };
    QSqlQuery full(dm->conn()), rest(dm->conn());
    RunInWriteTransaction([&] {
        qsizetype stored = 0;
        while (stored < records.size()) {
            // For 250 records the batches are 100, 100 and 50: `full` is prepared on the first
            // batch, when it has no query yet, and reused for the second; `rest` is prepared for
            // the final 50. Only the last batch can be short, so `rest` is prepared at most once.
            const qsizetype rows = std::min(kBatch, records.size() - stored);
            QSqlQuery &insert = rows == kBatch ? full : rest;
            if (rows != kBatch || insert.lastQuery().isEmpty()) {
                if (!insert.prepare(statement(rows))) throw DbError(insert.lastError());
            }
            // Positional indexes run from 0 to 4 × rows − 1 in the column order of the statement.
            int p = 0;
            for (qsizetype i = stored; i < stored + rows; ++i) {
                const OpeningRecord &r = records[i];
                insert.bindValue(p++, r.room);
                insert.bindValue(p++, r.rom);
                insert.bindValue(p++, r.openTime);
                insert.bindValue(p++, r.cardType);
            }
            if (!insert.exec()) throw DbError(insert.lastError());
            stored += rows;
            // Reports the running total after each batch: 100, 200, 250 in the example above.
            if (progress) progress(stored);
        }
        full.finish();
        rest.finish();
    });
}

int DeleteOpeningRecords() {
    return RunQuery(QStringLiteral("delete from opendoorrecord")).numRowsAffected();
}

QList<OpeningRecordRow> FindOpeningRecords(const OpeningRecordFilter &filter) {
    // The building is that of the record's room, when the room exists. The day range is a pair
    // of plain bounds on the opening time, so that its index serves it.
    QString sql = QStringLiteral(
        "select B.building_name, O.room, K.keykind, O.rom, O.opentime from opendoorrecord O "
        "left join keykindtable K on K.keyid = O.cardtype "
        "left join roominfo R on R.room = O.room "
        "left join building B on B.building_id = R.building");
    QVariantList values;
    // Only a full pair filters; with either bound missing every record is listed.
    if (filter.first && filter.last) {
        sql += QStringLiteral(" where O.opentime >= ? and O.opentime < ?");
        // Half-open range: a single day D gives D 00:00 up to but not including 00:00 of the next
        // day, so the whole last day is included.
        values << QDateTime(*filter.first, QTime(0, 0)) << QDateTime(filter.last->addDays(1), QTime(0, 0));
    }
    // O.ID breaks ties between openings of the same room at the same minute, so the order is
    // stable.
    sql += QStringLiteral(" order by O.opentime, O.room, O.ID");
    QSqlQuery q(dm->conn());
    // The rows are read once from start to end, so the query needs no backward scrolling.
    q.setForwardOnly(true);
    if (!q.prepare(sql)) throw DbError(q.lastError());
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) throw DbError(q.lastError());
    QList<OpeningRecordRow> out;
    while (q.next()) {
        OpeningRecordRow r;
        r.buildingName = q.value(0).toString();
        r.room = q.value(1).toInt();
        r.keyKind = q.value(2).toString();
        r.rom = q.value(3).toString();
        r.openTime = DateTimeValue(q.value(4));
        out << r;
    }
    return out;
}

QList<RecordTableModel::Column> OpeningRecordColumns() {
    return {{QStringLiteral("Buiding"), QStringLiteral("Building")},
            {QStringLiteral("Room"), QStringLiteral("Room")},
            {QStringLiteral("KeyKind"), QStringLiteral("Card type")},
            {QStringLiteral("Rom"), QStringLiteral("Card number")},
            {QStringLiteral("OpenTime"), QStringLiteral("Opening time")}};
}

QList<QStringList> OpeningRecordTexts(const QList<OpeningRecordRow> &rows, const QLocale &shown) {
    QList<QStringList> out;
    out.reserve(rows.size());
    for (const OpeningRecordRow &r : rows)
        out << QStringList{r.buildingName, QString::number(r.room), r.keyKind, r.rom, ShownDateTime(r.openTime, shown)};
    return out;
}

}  // namespace pardova
