/*
 * Turns a failed statement's QSqlError into a DbError for a window. ClassifyRefusal sorts it into
 * a RefusalKind, and RefusalReason reduces the database's words to one line. Both feed the
 * QSqlError constructor. The runtime_error message and message() share joined(), so what() and
 * message() read the same.
 */
#include "app/core/DbError.h"

#include <QSqlError>

namespace pardova {

namespace {

// SQLite's extended result codes of constraint failures.
constexpr int SqliteNotNull = 1299, SqliteUnique = 2067, SqlitePrimaryKey = 1555, SqliteForeignKey = 787;

// Case-insensitive, because SQLite and PostgreSQL spell these phrases in different case.
bool has(const QString &text, const char *part) {
    return text.contains(QLatin1StringView(part), Qt::CaseInsensitive);
}

// An empty side is dropped along with the blank line: text "Cannot store" and reason "" give just
// "Cannot store".
QString joined(const QString &text, const QString &reason) {
    if (text.isEmpty()) return reason;
    if (reason.isEmpty()) return text;
    return text + QStringLiteral("\n\n") + reason;
}

}  // namespace

// Tries three things in turn: the PostgreSQL SQLSTATE strings, then SQLite's numeric extended
// codes, then the error texts. The first match wins.
RefusalKind ClassifyRefusal(const QSqlError &error) {
    const QString code = error.nativeErrorCode();
    // PostgreSQL reports the SQLSTATE of the failed statement.
    if (code == QLatin1StringView("23505")) return RefusalKind::Duplicate;
    if (code == QLatin1StringView("23503")) return RefusalKind::InUse;
    if (code == QLatin1StringView("23502")) return RefusalKind::MissingValue;
    bool numeric = false;
    const int n = code.toInt(&numeric);
    if (numeric) {
        if (n == SqliteUnique || n == SqlitePrimaryKey) return RefusalKind::Duplicate;
        if (n == SqliteForeignKey) return RefusalKind::InUse;
        if (n == SqliteNotNull) return RefusalKind::MissingValue;
    }
    // The texts, for drivers that report only the primary code.
    const QString text = error.databaseText() + u' ' + error.driverText();
    if (has(text, "UNIQUE constraint") || has(text, "duplicate key")) return RefusalKind::Duplicate;
    if (has(text, "FOREIGN KEY constraint") || has(text, "foreign key")) return RefusalKind::InUse;
    if (has(text, "NOT NULL constraint") || has(text, "not-null constraint")) return RefusalKind::MissingValue;
    return RefusalKind::Other;
}

QString RefusalReason(const QSqlError &error) {
    QString text = error.databaseText().trimmed();
    // Falls back to the whole error text, then to the driver's text, when the database gave no
    // words.
    if (text.isEmpty()) text = error.text().trimmed();
    if (text.isEmpty()) text = error.driverText().trimmed();
    // PostgreSQL adds "DETAIL:" lines and the driver's own note; one line reads best.
    text.replace(u'\n', u' ');
    // simplified() also collapses the runs of spaces that the replaced line breaks leave behind.
    return text.simplified();
}

DbError::DbError(const QString &text, const QString &reason, RefusalKind kind)
    : std::runtime_error(joined(text, reason).toStdString()), text_(text), reason_(reason), kind_(kind) {}

DbError::DbError(const QSqlError &error, const QString &text)
    : DbError(text, RefusalReason(error), ClassifyRefusal(error)) {}

DbError DbError::changedElsewhere(const QString &table, const QStringList &changed, bool deleted) {
    // For example, table "roominfo" with changed columns {"state", "price"} gives "...since it was
    // read: state, price."
    const QString reason = deleted
                               ? QStringLiteral("The %1 row was deleted at another desk since it was read.").arg(table)
                               : QStringLiteral("The %1 row was changed at another desk since it was read: %2.")
                                     .arg(table, changed.join(QStringLiteral(", ")));
    // The text is left empty, so message() shows the reason alone.
    DbError error({}, reason, RefusalKind::ChangedElsewhere);
    error.changed_ = changed;
    error.deleted_ = deleted;
    return error;
}

QString DbError::message() const {
    return joined(text_, reason_);
}

}  // namespace pardova
