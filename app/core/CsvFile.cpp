/*
 * Builds a spreadsheet-ready CSV text by escaping each field, joining each row into a line, and
 * putting the byte-order mark first. It writes the text through QSaveFile, so the file at the path
 * is replaced only after all bytes are written and committed.
 */
#include "app/core/CsvFile.h"

#include <QSaveFile>

namespace pardova {

namespace {

QString field(QString value) {
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    // A formula start gets a leading quote: "=SUM(A1)" becomes "'=SUM(A1)".
    if (!value.isEmpty() && formulaStarts.contains(value.front())) value.prepend(u'\'');
    if (value.contains(u',') || value.contains(u'"') || value.contains(u'\n') || value.contains(u'\r')) {
        // Quotes are doubled before the whole field is wrapped: a"b,c becomes "a""b,c".
        value.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        value = u'"' + value + u'"';
    }
    return value;
}

void appendLine(QByteArray &out, const QStringList &values) {
    QStringList fields;
    fields.reserve(values.size());
    for (const QString &v : values)
        fields << field(v);
    out += fields.join(u',').toUtf8();
    out += "\r\n";
}

}  // namespace

QByteArray CsvText(const QStringList &header, const QList<QStringList> &rows) {
    QByteArray out("\xEF\xBB\xBF");
    appendLine(out, header);
    for (const QStringList &row : rows)
        appendLine(out, row);
    return out;
}

bool WriteCsvFile(const QString &path, const QStringList &header, const QList<QStringList> &rows, QString *reason) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (reason) *reason = file.errorString();
        return false;
    }
    // Until commit() the bytes go to a file beside it; an uncommitted one is removed.
    const QByteArray text = CsvText(header, rows);
    // A short write skips commit; QSaveFile then discards the temporary file, and the old file
    // stays as it was.
    if (file.write(text) == text.size() && file.commit()) return true;
    if (reason) *reason = file.errorString();
    return false;
}

}  // namespace pardova
