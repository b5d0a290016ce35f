// A database failure as it reaches a window: what the operator is told, the database's own
// words, and what kind of refusal it was. Every statement of the logic that fails throws one;
// gui/base/ErrorMessage.h turns it into the window's message.
#pragma once

#include <QString>
#include <stdexcept>

class QSqlError;

namespace pardova {

// Why the database refused to store or delete a row, in the terms the operator needs.
enum class RefusalKind {
    Duplicate,     // a unique index (room number, group number, building number)
    InUse,         // a foreign key: rows still refer to the row, or the row refers to nothing
    MissingValue,  // a required column left empty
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

    const QString &text() const noexcept { return text_; }
    const QString &reason() const noexcept { return reason_; }
    RefusalKind kind() const noexcept { return kind_; }
    // The text and the reason as a message shows them: text, an empty line, reason.
    QString message() const;

private:
    QString text_, reason_;
    RefusalKind kind_;
};

}  // namespace pardova
