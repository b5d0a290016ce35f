/*
 * Reads card-issue records from the database and turns them into the rows the record list shows.
 * FindCardIssues builds one query over makecardrecord joined to cardtype. It adds a type condition
 * only when the filter names one, and maps each result column by its position into a CardIssueRow.
 * CardIssueColumns and CardIssueTexts then give the headings and the texts in one matching order
 * of nine columns.
 */
#include "app/cards/CardIssueRecords.h"

#include <QSqlQuery>

#include "app/core/Database.h"

namespace pardova {

// Titles come in ID order, so a title's list position follows the order of the cardtype rows; an
// empty table gives an empty list.
QStringList CardTypeTitles() {
    QSqlQuery q = RunQuery(QStringLiteral("select c_title from cardtype order by ID"));
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QList<CardIssueRow> FindCardIssues(const CardIssueFilter &filter) {
    // The day range as plain bounds on the moment of issue, so its index serves it.
    QString sql = QStringLiteral(
        "select C.c_title, M.rom, M.holder, M.building, M.makeuser, M.room, M.inputtime, M.floor, M.district, "
        "M.starttime, M.endtime, M.explain, M.enoverride from makecardrecord M inner join cardtype C on "
        "M.cardtype = C.ID where M.inputtime >= ? and M.inputtime < ?");
    // The upper bound is the midnight after the last day and is exclusive, so a filter of one day
    // d covers d 00:00 up to, but not including, the next day's 00:00. When first is after last,
    // the lower bound is not below the upper one and nothing is found.
    QVariantList values{QDateTime(filter.first, QTime(0, 0)), QDateTime(filter.last.addDays(1), QTime(0, 0))};
    // The type is matched by title through a subquery on cardtype, compared the way the database
    // dialect compares text; its one placeholder takes the title, appended after the two time
    // bounds.
    if (filter.cardType) {
        sql += QStringLiteral(" and M.cardtype in (select ID from cardtype where ") +
               dm->dialect().textEquals(QStringLiteral("c_title")) + QStringLiteral(")");
        values << *filter.cardType;
    }
    // ID breaks ties between records issued at the same moment, so the order is the same on every
    // run.
    sql += QStringLiteral(" order by M.inputtime, M.ID");
    QSqlQuery q = RunQuery(sql, values);
    QList<CardIssueRow> out;
    while (q.next()) {
        CardIssueRow r;
        // Positions follow the select list: 0 is the type title and 12 is enoverride.
        r.cardType = q.value(0).toString();
        r.rom = q.value(1).toString();
        r.holder = q.value(2).toString();
        r.building = q.value(3);
        r.makeUser = q.value(4).toString();
        r.room = q.value(5);
        r.inputTime = DateTimeValue(q.value(6));
        r.floor = q.value(7);
        r.district = q.value(8);
        r.startTime = DateTimeValue(q.value(9));
        r.endTime = DateTimeValue(q.value(10));
        r.explain = q.value(11).toString();
        r.enOverride = q.value(12).toInt();
        out << r;
    }
    return out;
}

QList<RecordTableModel::Column> CardIssueColumns() {
    return {{QStringLiteral("C_Title"), QStringLiteral("Card type")},
            {QStringLiteral("Rom"), QStringLiteral("Card number")},
            {QStringLiteral("Holder"), QStringLiteral("Holder")},
            {QStringLiteral("MakeUser"), QStringLiteral("Operator")},
            {QStringLiteral("Room"), QStringLiteral("Room")},
            {QStringLiteral("InputTime"), QStringLiteral("Issued")},
            {QStringLiteral("StartTime"), QStringLiteral("Valid from")},
            {QStringLiteral("EndTime"), QStringLiteral("Valid until")},
            {QStringLiteral("Explain"), QStringLiteral("Explanation")}};
}

QList<QStringList> CardIssueTexts(const QList<CardIssueRow> &rows, const QLocale &shown) {
    auto when = [&](const QDateTime &t) { return ShownDateTime(t, shown); };
    QList<QStringList> out;
    out.reserve(rows.size());
    // Each row gives nine texts in the order of CardIssueColumns; building, floor and district are
    // read but not shown.
    for (const CardIssueRow &r : rows)
        out << QStringList{
            r.cardType,        r.rom,           r.holder, r.makeUser, r.room.toString(), when(r.inputTime),
            when(r.startTime), when(r.endTime), r.explain};
    return out;
}

}  // namespace pardova
