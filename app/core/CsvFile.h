// A list as a comma-separated file that a spreadsheet opens as it is: UTF-8 with a byte-order mark
// (without it a spreadsheet reads Chinese text in the machine's code page), a header row, CRLF
// line ends, and a field in double quotes (its quotes doubled, RFC 4180) where it holds a comma, a
// quote or a line break. A value that begins as a formula does (= + - @, a tab or a carriage
// return) gets a single quote before it, so that a spreadsheet shows it and never evaluates it:
// the lists hold texts that operators, guests and the PMS typed.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace pardova {

// The file's bytes.
QByteArray CsvText(const QStringList &header, const QList<QStringList> &rows);

// Writes the file at path, in place of one that is there; the old file stays whole when the
// writing fails. False with the system's reason.
bool WriteCsvFile(const QString &path, const QStringList &header, const QList<QStringList> &rows, QString *reason);

}  // namespace pardova
