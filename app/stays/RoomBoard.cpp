#include "app/stays/RoomBoard.h"

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "app/core/Database.h"

namespace pardova {

BoardConditions BuildBoardConditions(const BoardFilter &filter) {
    BoardConditions c;
    const Dialect dialect = dm ? dm->dialect() : Dialect();
    if (!filter.building.isEmpty()) {
        c.lines << dialect.textEquals(QStringLiteral("I.Building_name"));
        c.values << filter.building;
    }
    if (filter.floor) {
        if (!c.lines.isEmpty()) c.lines << QStringLiteral("and");
        c.lines << QStringLiteral("I.Floor = ?");
        c.values << *filter.floor;
    }
    if (!c.lines.isEmpty()) c.lines.prepend(QStringLiteral("where"));
    return c;
}

QString BoardStatement(const BoardFilter &filter) {
    // The active stays are joined on (room, enoverride = 0), which the index of the active stays
    // answers (the condition is written as a constant for it): the closed history is never read.
    QStringList lines{
        QStringLiteral("Select I.*, G.GuestLeaveTime, G.LeaveTime, G.GuestName, G.GuestID,"),
        QStringLiteral("G.InputTime, G.InputUser, G.Rom, G.GuestInTime from"),
        QStringLiteral("(Select I.Room, I.Building, I.Floor, I.District, T.guest_count as inMax,"),
        QStringLiteral("B.building_name as Building_name, T.Title as RoomType, S.State_Title as RoomState, "
                       "S.ID as RoomStateID"),
        QStringLiteral("from RoomInfo I, RoomStateType S, RoomType T, building B"),
        QStringLiteral("Where I.RoomState = S.ID and I.RoomType = T.ID and I.building = B.building_id) I"),
        QStringLiteral("left join GuestInRecord G"),
        QStringLiteral("On I.Room = G.Room and G.enOverride = 0"),
    };
    lines << BuildBoardConditions(filter).lines;
    lines << QStringLiteral("ORDER BY I.Building, I.Floor, I.Room");
    return lines.join(u'\n');
}

int BoardIcon(int roomStateId, bool occupied) {
    if (occupied) return int(BoardIconIndex::CheckIn);
    switch (roomStateId) {
        case 0:
            return int(BoardIconIndex::Free);
        case 1:
            return int(BoardIconIndex::Bad);
        case 2:
            return int(BoardIconIndex::Booked);
        case 3:
            return int(BoardIconIndex::State3);
        case 4:
            return int(BoardIconIndex::Dirty);
        default:
            return -1;
    }
}

bool ReadRoomBoard(const BoardFilter &filter, std::vector<BoardRow> &rows, QString *error) {
    rows.clear();
    if (!dm || !dm->isOpen()) {
        if (error) *error = QStringLiteral("The lock database is not connected.");
        return false;
    }
    QSqlQuery q(dm->conn());
    q.setForwardOnly(true);
    const BoardConditions c = BuildBoardConditions(filter);
    auto fail = [&] {
        if (error) {
            *error = q.lastError().text().trimmed();
            if (error->isEmpty()) *error = q.lastError().databaseText();
        }
        return false;
    };
    if (!q.prepare(BoardStatement(filter))) return fail();
    for (const QVariant &v : c.values)
        q.addBindValue(v);
    if (!q.exec()) return fail();
    const QSqlRecord r = q.record();
    auto at = [&](const char *name) { return r.indexOf(QString::fromLatin1(name)); };
    const int room = at("room"), buildingName = at("building_name"), building = at("building"), floor = at("floor"),
              district = at("district"), roomType = at("roomtype"), inMax = at("inmax"), roomState = at("roomstate"),
              stateId = at("roomstateid"), rom = at("rom"), guestName = at("guestname"), guestId = at("guestid"),
              guestIn = at("guestintime"), guestLeave = at("guestleavetime"), leave = at("leavetime"),
              inputUser = at("inputuser"), inputTime = at("inputtime");
    auto dateTime = [&](int column) {
        const QVariant v = q.value(column);
        return v.isNull() ? QDateTime() : v.toDateTime();
    };
    while (q.next()) {
        BoardRow row;
        row.room = q.value(room).toInt();
        row.buildingName = q.value(buildingName).toString();
        row.building = q.value(building).toInt();
        row.floor = q.value(floor).toInt();
        row.district = q.value(district).toInt();
        row.roomType = q.value(roomType).toString();
        row.inMax = q.value(inMax);
        row.roomState = q.value(roomState).toString();
        row.roomStateId = q.value(stateId).isNull() ? -1 : q.value(stateId).toInt();
        row.occupied = !q.value(guestIn).isNull();
        row.rom = q.value(rom).toString();
        row.guestName = q.value(guestName).toString();
        row.guestId = q.value(guestId).toString();
        row.guestInTime = dateTime(guestIn);
        row.guestLeaveTime = dateTime(guestLeave);
        row.leaveTime = dateTime(leave);
        row.inputUser = q.value(inputUser).toString();
        row.inputTime = dateTime(inputTime);
        rows.push_back(std::move(row));
    }
    if (q.lastError().isValid()) return fail();
    return true;
}

QStringList BoardColumnTexts(const BoardRow &row) {
    const QLocale locale;
    auto when = [&](const QDateTime &t) { return t.isValid() ? locale.toString(t, QLocale::ShortFormat) : QString(); };
    return {row.buildingName,
            QString::number(row.floor),
            QString::number(row.district),
            row.roomType,
            row.inMax.isNull() ? QString() : row.inMax.toString(),
            row.roomState,
            row.rom,
            row.guestName,
            row.guestId,
            when(row.guestInTime),
            when(row.guestLeaveTime),
            when(row.leaveTime),
            row.inputUser,
            when(row.inputTime)};
}

bool CheckOutBoardRooms(const QList<int> &rooms, const QDateTime &now, QString *error) {
    if (!dm || !dm->isOpen()) {
        if (error) *error = QStringLiteral("The lock database is not connected.");
        return false;
    }
    QSqlQuery q(dm->conn());
    if (!q.prepare(QStringLiteral("Update GuestInRecord Set enOverride = 1, LeaveTime = ?\n"
                                  "Where Room = ?\nand\nenOverride = 0"))) {
        if (error) *error = q.lastError().text();
        return false;
    }
    for (int room : rooms) {
        q.addBindValue(now);
        q.addBindValue(room);
        if (!q.exec()) {
            if (error) *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

BoardCheckIn CheckInFromBoard(const QList<int> &selectedInBoardOrder) {
    BoardCheckIn c;
    c.rooms = selectedInBoardOrder.mid(0, 8);
    c.moreRooms = selectedInBoardOrder.size() > 1;
    return c;
}

PopupOffer PopupOfferFor(const QList<int> &iconsInBoardOrder, bool moreGuestCards) {
    PopupOffer o;
    // Every entry counts: a free room and an occupied one together offer neither check-in nor
    // check-out, whichever of them comes first on the board.
    for (int icon : iconsInBoardOrder) {
        if (icon == int(BoardIconIndex::Free) || icon == int(BoardIconIndex::Booked) ||
            icon == int(BoardIconIndex::State3))
            o.checkOut = false;
        else
            o.checkIn = false;
    }
    if (moreGuestCards) o.checkIn = true;
    return o;
}

}  // namespace pardova
