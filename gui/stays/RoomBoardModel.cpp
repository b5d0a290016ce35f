/*
 * Holds the room board's rows and a cached icon index per row, and serves them to views through
 * the table-model interface. setRows resets the model when the room sequence differs; otherwise it
 * updates in place and announces only the rows that differ. replaceRooms does the in-place update
 * for a few rooms and refuses when their rows no longer line up. setRows records the locale name,
 * so a language change forces every row to be announced, and announce turns changed rows into
 * contiguous dataChanged ranges.
 */
#include "gui/stays/RoomBoardModel.h"

#include <QLocale>

namespace pardova {

RoomBoardModel::RoomBoardModel(QObject *parent) : QAbstractTableModel(parent) {
    // One empty title per column, so setHeaderData can assign by index.
    for (int c = 0; c < ColumnCount; ++c)
        headers_ << QString();
}

void RoomBoardModel::setIcons(const QList<QIcon> &icons) {
    iconSet_ = icons;
    // Only column 0 carries an icon, so only that column is announced, for the decoration role
    // alone.
    if (!rows_.empty()) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

std::vector<int> RoomBoardModel::setRows(std::vector<BoardRow> rows) {
    const QString localeName = QLocale().name();
    // "Same rooms" means the same count and the same room at each position; a changed stay alone
    // keeps the model as it is.
    bool sameRooms = rows.size() == rows_.size();
    for (size_t r = 0; sameRooms && r < rows.size(); ++r)
        sameRooms = rows[r].room == rows_[r].room;
    if (!sameRooms) {
        beginResetModel();
        rows_ = std::move(rows);
        icons_.clear();
        icons_.reserve(rows_.size());
        // The icon index is computed once per row here, not on every data() call.
        for (const BoardRow &row : rows_)
            icons_.push_back(BoardIcon(row.roomStateId, row.occupied));
        localeName_ = localeName;
        endResetModel();
        // After a reset every row counts as shown anew; for example, 3 rows give {0, 1, 2}.
        std::vector<int> all(rows_.size());
        for (size_t r = 0; r < all.size(); ++r)
            all[r] = static_cast<int>(r);
        return all;
    }
    std::vector<int> changedRows;
    // Compared before localeName_ is updated. When the names differ, every row is stored and
    // returned, unchanged ones included.
    const bool everyRow = localeName != localeName_;
    localeName_ = localeName;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (!everyRow && rows[r] == rows_[r]) continue;
        rows_[r] = std::move(rows[r]);
        icons_[r] = BoardIcon(rows_[r].roomStateId, rows_[r].occupied);
        changedRows.push_back(static_cast<int>(r));
    }
    announce(changedRows);
    return changedRows;
}

std::optional<std::vector<int>> RoomBoardModel::replaceRooms(const QList<int> &rooms, std::vector<BoardRow> fresh) {
    // A language change needs every row announced, which only setRows does.
    if (QLocale().name() != localeName_) return std::nullopt;
    // The rows shown for the rooms, in board order, must match the fresh ones one for one.
    std::vector<int> shown;
    for (size_t r = 0; r < rows_.size(); ++r)
        if (rooms.contains(rows_[r].room)) shown.push_back(static_cast<int>(r));
    if (shown.size() != fresh.size()) return std::nullopt;
    for (size_t i = 0; i < shown.size(); ++i)
        if (rows_[static_cast<size_t>(shown[i])].room != fresh[i].room) return std::nullopt;
    std::vector<int> changedRows;
    for (size_t i = 0; i < shown.size(); ++i) {
        const auto r = static_cast<size_t>(shown[i]);
        if (rows_[r] == fresh[i]) continue;
        rows_[r] = std::move(fresh[i]);
        icons_[r] = BoardIcon(rows_[r].roomStateId, rows_[r].occupied);
        changedRows.push_back(shown[i]);
    }
    announce(changedRows);
    return changedRows;
}

void RoomBoardModel::announce(const std::vector<int> &rows) {
    // Example: rows {1, 2, 3, 7} give two signals, one for rows 1 to 3 and one for row 7, each
    // over all columns.
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        Q_EMIT dataChanged(index(rows[i], 0), index(rows[j], ColumnCount - 1));
        i = j + 1;
    }
}

int RoomBoardModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RoomBoardModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RoomBoardModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount) return {};
    const auto r = static_cast<size_t>(index.row());
    const BoardRow &row = rows_[r];
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            // Column c of the view shows board text column c - 1; column 0 is the room number.
            return column == 0 ? QString::number(row.room) : BoardCellText(row, column - 1, QLocale());
        case Qt::DecorationRole:
            // An icon index outside the set given to setIcons shows no icon.
            if (column == 0 && icons_[r] >= 0 && icons_[r] < iconSet_.size()) return iconSet_.at(icons_[r]);
            return {};
        case Qt::TextAlignmentRole:
            // The room state is centred.
            if (column == 6) return int(Qt::AlignCenter);
            return {};
        case RoomRole:
            return row.room;
        case IconRole:
            return icons_[r];
        default:
            return {};
    }
}

QVariant RoomBoardModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return headers_.at(section);
    // Vertical headers and other roles fall back to the base class.
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool RoomBoardModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role) {
    // Only horizontal titles in the display or edit role are stored, and both roles write the same
    // title.
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::EditRole) || section < 0 ||
        section >= ColumnCount)
        return false;
    headers_[section] = value.toString();
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}

}  // namespace pardova
