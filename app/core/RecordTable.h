// A read-only list of records as a window shows it and a report prints it: each column has the
// field name the report library looks for (header data under Qt::UserRole) and a title (the
// display header, which the translation of the window may replace); each cell is the text the
// operator sees. Qt Core only, so the command-line tools print the same lists.
#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace pardova {

// The language's short date with the year in four digits ("12/31/2004", "2004/12/31").
QString ShortDateFormat(const QLocale &shown);
// A moment as the lists show it: that date and the short time; empty for no moment.
QString ShownDateTime(const QDateTime &when, const QLocale &shown);

class RecordTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    struct Column {
        QString field;
        QString title;
    };
    explicit RecordTableModel(QList<Column> columns, QObject *parent = nullptr);

    // Replaces the rows; each holds one text per column.
    void setRows(QList<QStringList> rows);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

private:
    QList<Column> columns_;
    QList<QStringList> rows_;
};

}  // namespace pardova
