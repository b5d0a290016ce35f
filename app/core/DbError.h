// A database failure as it reaches a window: what the operator is told, the database's own
// words, and what kind of refusal it was. Every statement of the logic that fails throws one;
// gui/base/ErrorMessage.h turns it into the window's message.
#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

class QSqlError;

namespace pardova {

// Why the database refused to store or delete a row, in the terms the operator needs.
enum class RefusalKind {
    Duplicate,         // a unique index (room number, group number, building number)
    InUse,             // a foreign key: rows still refer to the row, or the row refers to nothing
    MissingValue,      // a required column left empty
    ConnectionLost,    // the server went away: the statement was not carried out
    ChangedElsewhere,  // another desk changed or deleted the row since this desk read it: nothing was stored
    Other,
};

RefusalKind ClassifyRefusal(const QSqlError &error);
// The database's own words, on one line.
QString RefusalReason(const QSqlError &error);

class DbError : public std::runtime_error {
public:
    // text: what the operator is told (empty: the reason alone is shown); reason: the database's words.
    DbError(const QString &text, const QString &reason, RefusalKind kind = RefusalKind::Other);
    // A failed statement: its reason and kind, with the operator's text when the caller has one.
    explicit DbError(const QSqlError &error, const QString &text = {});
    // A row that another desk changed since this desk read it (the columns whose stored values
    // differ from those read), or deleted (`changed` empty, `deleted` true): kind ChangedElsewhere.
    static DbError changedElsewhere(const QString &table, const QStringList &changed, bool deleted);

    const QString &text() const noexcept { return text_; }
    const QString &reason() const noexcept { return reason_; }
    RefusalKind kind() const noexcept { return kind_; }
    // ChangedElsewhere: the changed columns by name, and whether the row is gone.
    const QStringList &changedColumns() const noexcept { return changed_; }
    bool rowDeleted() const noexcept { return deleted_; }
    // The text and the reason as a message shows them: text, an empty line, reason.
    QString message() const;

private:
    QString text_, reason_;
    RefusalKind kind_;
    QStringList changed_;
    bool deleted_ = false;
};

}  // namespace pardova
