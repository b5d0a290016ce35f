// The card-issue records: every card issued, found by its day of issue and its card type, for the
// card-issue record window, the loss-report card's choice of card and the night audit's report.
// Reads only.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "app/core/RecordTable.h"

namespace pardova {

struct CardIssueFilter {
    QDate first, last;                // days of issue, whole days; none when first is after last
    std::optional<QString> cardType;  // a card type's title; none: every type
};

struct CardIssueRow {
    QString cardType;  // the card type's title
    QString rom, holder;
    QVariant building;
    QString makeUser;
    QVariant room;
    QDateTime inputTime;
    QVariant floor, district;
    QDateTime startTime, endTime;
    QString explain;
    int enOverride = 0;
};

// The titles of the card types, in table order. Throws DbError.
QStringList CardTypeTitles();

// The records the filter finds, by moment of issue. Throws DbError.
QList<CardIssueRow> FindCardIssues(const CardIssueFilter &filter);

// The list as the window shows and the report prints it: card type, card number, holder,
// operator, room, issued, start, end, explanation; the times in `shown`'s short format.
QList<RecordTableModel::Column> CardIssueColumns();
QList<QStringList> CardIssueTexts(const QList<CardIssueRow> &rows, const QLocale &shown);

}  // namespace pardova
