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
    // The date-times come as their stored text (ISO on both databases), which is read without a
    // time-zone lookup per value.
    QStringList lines{
        QStringLiteral("Select I.*, CAST(G.GuestLeaveTime AS varchar(32)) as GuestLeaveTime, "
                       "CAST(G.LeaveTime AS varchar(32)) as LeaveTime, G.GuestName, G.GuestID,"),
        QStringLiteral("CAST(G.InputTime AS varchar(32)) as InputTime, G.InputUser, G.Rom, "
                       "CAST(G.GuestInTime AS varchar(32)) as GuestInTime from"),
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
    auto dateTime = [&](int column) { return StoredWallClock(q.value(column)); };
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

namespace {

// Digits of a stored date-time text at `at`, or -1.
int digits(const QString &text, qsizetype at, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text.at(at + i).unicode();
        if (c < u'0' || c > u'9') return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

}  // namespace

QDateTime StoredWallClock(const QVariant &value) {
    if (value.isNull()) return {};
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime d = value.toDateTime();
        return d.isValid() ? QDateTime(d.date(), d.time(), Qt::UTC) : QDateTime();
    }
    // "yyyy-MM-ddTHH:mm:ss[.zzz…]", with a space for the T on the server.
    const QString text = value.toString();
    if (text.size() >= 19 && text.at(4) == u'-' && text.at(7) == u'-' && (text.at(10) == u'T' || text.at(10) == u' ') &&
        text.at(13) == u':' && text.at(16) == u':') {
        int ms = 0;
        if (text.size() > 20 && text.at(19) == u'.') {
            for (int i = 0, scale = 100; i < 3 && 20 + i < text.size() && text.at(20 + i).isDigit(); ++i, scale /= 10)
                ms += (text.at(20 + i).unicode() - u'0') * scale;
        }
        const QDate date(digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2));
        const QTime time(digits(text, 11, 2), digits(text, 14, 2), digits(text, 17, 2), ms);
        if (date.isValid() && time.isValid()) return QDateTime(date, time, Qt::UTC);
    }
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODate);
    return parsed.isValid() ? QDateTime(parsed.date(), parsed.time(), Qt::UTC) : QDateTime();
}

bool IsBoardDateColumn(int column) {
    return column == 9 || column == 10 || column == 11 || column == 13;
}

QString BoardCellText(const BoardRow &row, int column, const QLocale &locale) {
    auto when = [&](const QDateTime &t) { return t.isValid() ? locale.toString(t, QLocale::ShortFormat) : QString(); };
    switch (column) {
        case 0:
            return row.buildingName;
        case 1:
            return QString::number(row.floor);
        case 2:
            return QString::number(row.district);
        case 3:
            return row.roomType;
        case 4:
            return row.inMax.isNull() ? QString() : row.inMax.toString();
        case 5:
            return row.roomState;
        case 6:
            return row.rom;
        case 7:
            return row.guestName;
        case 8:
            return row.guestId;
        case 9:
            return when(row.guestInTime);
        case 10:
            return when(row.guestLeaveTime);
        case 11:
            return when(row.leaveTime);
        case 12:
            return row.inputUser;
        case 13:
            return when(row.inputTime);
        default:
            return {};
    }
}

QStringList BoardColumnTexts(const BoardRow &row) {
    const QLocale locale;
    QStringList texts;
    for (int c = 0; c < BoardTextColumns; ++c)
        texts << BoardCellText(row, c, locale);
    return texts;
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
