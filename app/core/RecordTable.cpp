/*
 * Formats dates for lists and holds a flat, read-only table of display texts whose horizontal
 * headers carry both a title and a field name.
 */
#include "app/core/RecordTable.h"

namespace pardova {

QString ShortDateFormat(const QLocale &shown) {
    QString format = shown.dateFormat(QLocale::ShortFormat);
    // A two-digit year is widened: "M/d/yy" becomes "M/d/yyyy"; a format that already has "yyyy"
    // is kept.
    if (!format.contains(QStringLiteral("yyyy"))) format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return format;
}

QString ShownDateTime(const QDateTime &when, const QLocale &shown) {
    if (!when.isValid()) return {};
    return shown.toString(when.date(), ShortDateFormat(shown)) + u' ' +
           shown.toString(when.time(), QLocale::ShortFormat);
}

RecordTableModel::RecordTableModel(QList<Column> columns, QObject *parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

void RecordTableModel::setRows(QList<QStringList> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int RecordTableModel::rowCount(const QModelIndex &parent) const {
    // A valid parent has no children, which keeps the model a flat table.
    return parent.isValid() ? 0 : int(rows_.size());
}

int RecordTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant RecordTableModel::data(const QModelIndex &index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_.size()) return {};
    // A row shorter than the columns shows an empty cell, since value returns an empty string past
    // the end.
    return rows_[index.row()].value(index.column());
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole) return columns_[section].title;
    // Qt::UserRole gives the column's field name, which reports look up.
    if (role == Qt::UserRole) return columns_[section].field;
    return {};
}

bool RecordTableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size()) return false;
    if (role != Qt::DisplayRole && role != Qt::EditRole) return false;
    columns_[section].title = value.toString();
    // Tells views the title changed so they repaint that header.
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}

}  // namespace pardova
