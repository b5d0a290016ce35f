// The room board's rows as one table model that the icon views and the details view share: the
// room with its icon in the first column, the board's texts in the others, each made when a view
// asks for it (only the cells on screen are ever formatted).
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QStringList>
#include <vector>

#include "app/stays/RoomBoard.h"

namespace pardova {

class RoomBoardModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int RoomRole = Qt::UserRole + 1;  // the room number
    static constexpr int IconRole = Qt::UserRole + 2;  // the board icon's index (BoardIcon)
    static constexpr int ColumnCount = 1 + BoardTextColumns;

    explicit RoomBoardModel(QObject *parent = nullptr);

    // The icons by board icon index.
    void setIcons(const QList<QIcon> &icons);
    // Shows `rows`. When they are the rooms already shown, in the same order, only the rows that
    // differ are announced as changed (a view redraws those, and keeps its selection); otherwise
    // the board is shown anew. A change of the operator's language (texts, date format) announces
    // every row. Returns the rows shown anew or changed.
    std::vector<int> setRows(std::vector<BoardRow> rows);
    const std::vector<BoardRow> &rows() const { return rows_; }
    int roomAt(int row) const { return rows_.at(static_cast<size_t>(row)).room; }
    int iconAt(int row) const { return icons_.at(static_cast<size_t>(row)); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

private:
    std::vector<BoardRow> rows_;
    std::vector<int> icons_;  // per row
    QList<QIcon> iconSet_;
    QStringList headers_;
    QString localeName_;  // the language the texts were last announced in
};

}  // namespace pardova
