// The room board's rows as one table model that the icon views and the details view share: the
// room with its icon in the first column, the board's texts in the others, each made when a view
// asks for it (only the cells on screen are ever formatted).
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QStringList>
#include <optional>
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
    // Shows the rows of `rooms` read again (`fresh`, in board order), changing only the rows that
    // differ. Nothing when the rooms' rows no longer match those shown one for one (a room gained
    // or lost a row, is new or gone) or the language changed: the whole board must then be shown
    // anew with setRows. Returns the rows changed.
    std::optional<std::vector<int>> replaceRooms(const QList<int> &rooms, std::vector<BoardRow> fresh);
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
    // Announces runs of neighbouring rows in `rows` (ascending) as changed.
    void announce(const std::vector<int> &rows);

    std::vector<BoardRow> rows_;
    std::vector<int> icons_;  // per row
    QList<QIcon> iconSet_;
    QStringList headers_;
    QString localeName_;  // the language the texts were last announced in
};

}  // namespace pardova
