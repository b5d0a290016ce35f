/*
 * Reads the room board and acts on it. ReadRoomBoard makes three passes over one cursor: first the
 * active stays by room, then the building, state and room-type names by key, then the filtered
 * rooms. It joins them in memory, giving one row per room, or one per active stay of an occupied
 * room. The cursor is a raw SQLite statement on the embedded database and a Qt query otherwise.
 * The rest formats board cells, closes the active stays of selected rooms, and works out the
 * check-in and popup choices for a selection.
 */
#include "app/stays/RoomBoard.h"

#include <sqlite3.h>
#include <QHash>
#include <QLocale>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include "app/core/Database.h"
#include "app/core/OperatorLog.h"
#include "app/core/RoomState.h"

namespace pardova {

// Each condition after the first is preceded by "and", and "where" goes in front only when some
// condition exists; an empty filter gives no lines and no values. The values follow the
// placeholders in order. For example, a building with rooms {101, 102} gives values building, 101,
// 102.
BoardConditions BuildBoardConditions(const BoardFilter &filter) {
    BoardConditions c;
    // Without a database manager a default Dialect still builds the text.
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
    if (!filter.rooms.isEmpty()) {
        if (!c.lines.isEmpty()) c.lines << QStringLiteral("and");
        c.lines << QStringLiteral("I.Room in (") + Placeholders(filter.rooms.size()) + u')';
        for (int room : filter.rooms)
            c.values << room;
    }
    if (!c.lines.isEmpty()) c.lines.prepend(QStringLiteral("where"));
    return c;
}

// The inner select is aliased I, so the conditions' I.Building_name and I.Floor refer to its
// columns. Its inner joins leave out any room whose state, type or building key has no row in its
// table.
QString BoardStatement(const BoardFilter &filter) {
    // The rooms' building, type and state come as their keys: their names are read once from
    // their own small tables (ReadRoomBoard), not once a room.
    QStringList lines{
        QStringLiteral("Select I.Room, I.Building, I.Floor, I.District, I.RoomType, I.RoomStateID from"),
        QStringLiteral("(Select I.Room, I.Building, I.Floor, I.District, T.ID as RoomType,"),
        QStringLiteral("B.building_name as Building_name, S.ID as RoomStateID"),
        QStringLiteral("from RoomInfo I, RoomStateType S, RoomType T, building B"),
        QStringLiteral("Where I.RoomState = S.ID and I.RoomType = T.ID and I.building = B.building_id) I"),
    };
    lines << BuildBoardConditions(filter).lines;
    lines << QStringLiteral("ORDER BY I.Building, I.Floor, I.Room");
    return lines.join(u'\n');
}

// Only the room list narrows the stays; a building or floor filter does not, and stays of rooms
// missing from the board are simply never matched. ReadRoomBoard reads these columns by position,
// and ordering by ID within a room keeps each room's stays in creation order.
QString ActiveStaysStatement(const BoardFilter &filter) {
    // The condition on enOverride is a constant so that the index of the active stays answers it;
    // the date-times come as their stored text (ISO on both databases), which is read without a
    // time-zone lookup per value.
    QStringList lines{
        QStringLiteral("Select Room, CAST(GuestLeaveTime AS varchar(32)) as GuestLeaveTime, "
                       "CAST(LeaveTime AS varchar(32)) as LeaveTime, GuestName, GuestID,"),
        QStringLiteral("CAST(InputTime AS varchar(32)) as InputTime, InputUser, Rom, "
                       "CAST(GuestInTime AS varchar(32)) as GuestInTime"),
        QStringLiteral("from GuestInRecord where enOverride = 0"),
    };
    // The placeholders get the same room values in the same order as the board statement's room
    // condition.
    if (!filter.rooms.isEmpty()) lines << QStringLiteral("and Room in (") + Placeholders(filter.rooms.size()) + u')';
    lines << QStringLiteral("ORDER BY Room, ID");
    return lines.join(u'\n');
}

int BoardIcon(int roomStateId, bool occupied) {
    // An active stay decides the icon whatever the room state is. A state with no case gets -1.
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

namespace {

// The stay part of a board row.
struct ActiveStay {
    QString rom, guestName, guestId, inputUser;
    QDateTime guestInTime, guestLeaveTime, leaveTime, inputTime;
};

// The rows of one statement at a time, their values by position.
class Cursor {
public:
    virtual ~Cursor() = default;
    // The caller runs a statement and then calls next() until it returns false, checking failed()
    // to tell the end from an error. A later run() replaces the earlier statement.
    virtual bool run(const QString &sql, const QVariantList &values) = 0;
    // False at the end and on a failure (failed() says which).
    virtual bool next() = 0;
    virtual bool failed() const = 0;
    virtual QString error() const = 0;
    virtual bool isNull(int column) const = 0;
    virtual int integer(int column) const = 0;
    virtual QString text(int column) const = 0;
    virtual QVariant value(int column) const = 0;
};

// Through Qt's driver.
class QtCursor final : public Cursor {
public:
    // Forward-only, since every statement here is read once from first row to last.
    QtCursor() : q_(dm->conn()) { q_.setForwardOnly(true); }
    bool run(const QString &sql, const QVariantList &values) override {
        if (!q_.prepare(sql)) return false;
        for (const QVariant &v : values)
            q_.addBindValue(v);
        return q_.exec();
    }
    bool next() override { return q_.next(); }
    bool failed() const override { return q_.lastError().isValid(); }
    // Falls back to the database's own text when the driver's combined text is empty.
    QString error() const override {
        const QString text = q_.lastError().text().trimmed();
        return text.isEmpty() ? q_.lastError().databaseText() : text;
    }
    bool isNull(int column) const override { return q_.isNull(column); }
    int integer(int column) const override { return q_.value(column).toInt(); }
    QString text(int column) const override { return q_.value(column).toString(); }
    QVariant value(int column) const override { return q_.value(column); }

private:
    QSqlQuery q_;
};

// On the embedded database, through the connection's own handle: the same connection and
// transaction as Qt's driver, its texts taken as UTF-8 (the driver would have SQLite convert
// each to UTF-16 first, which costs the board three times the statement's own time).
class SqliteCursor final : public Cursor {
public:
    explicit SqliteCursor(sqlite3 *db) : db_(db) {}
    ~SqliteCursor() override { sqlite3_finalize(st_); }
    bool run(const QString &sql, const QVariantList &values) override {
        // The previous statement is finalized first, so the one cursor can serve ReadRoomBoard's
        // statements in turn. run() only prepares and binds; the first next() executes.
        sqlite3_finalize(st_);
        st_ = nullptr;
        failed_ = false;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &st_, nullptr) != SQLITE_OK) return fail();
        for (int i = 0; i < values.size(); ++i) {
            const QVariant &v = values.at(i);
            int rc = SQLITE_OK;
            // Null values bind as NULL, Int and LongLong as 64-bit integers, and every other type
            // as its string form in UTF-8.
            if (v.isNull()) {
                rc = sqlite3_bind_null(st_, i + 1);
            } else if (v.metaType().id() == QMetaType::Int || v.metaType().id() == QMetaType::LongLong) {
                rc = sqlite3_bind_int64(st_, i + 1, v.toLongLong());
            } else {
                const QByteArray bytes = v.toString().toUtf8();
                // SQLITE_TRANSIENT has SQLite copy the bytes, because `bytes` is destroyed at the
                // end of this iteration.
                rc = sqlite3_bind_text(st_, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            }
            if (rc != SQLITE_OK) return fail();
        }
        return true;
    }
    bool next() override {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        // SQLITE_DONE ends the rows without a failure; any other code records the error message.
        if (rc != SQLITE_DONE) fail();
        return false;
    }
    bool failed() const override { return failed_; }
    QString error() const override { return error_; }
    bool isNull(int column) const override { return sqlite3_column_type(st_, column) == SQLITE_NULL; }
    int integer(int column) const override { return sqlite3_column_int(st_, column); }
    QString text(int column) const override {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(st_, column));
        // The text is fetched before the byte count so that the count refers to the UTF-8 form.
        return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(st_, column)) : QString();
    }
    QVariant value(int column) const override {
        switch (sqlite3_column_type(st_, column)) {
            case SQLITE_NULL:
                return {};
            case SQLITE_INTEGER:
                return QVariant(qlonglong(sqlite3_column_int64(st_, column)));
            case SQLITE_FLOAT:
                return QVariant(sqlite3_column_double(st_, column));
            // Text and blob columns both come back as text.
            default:
                return text(column);
        }
    }

private:
    bool fail() {
        failed_ = true;
        error_ = QString::fromUtf8(sqlite3_errmsg(db_));
        return false;
    }
    sqlite3 *db_;
    sqlite3_stmt *st_ = nullptr;
    bool failed_ = false;
    QString error_;
};

std::unique_ptr<Cursor> boardCursor() {
    if (dm->dialect().isSQLite()) {
        const QVariant handle = dm->conn().driver()->handle();
        // Takes the raw handle only when the driver reports a non-null "sqlite3*"; in every other
        // case, including the server database, the Qt cursor is used.
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
            if (sqlite3 *db = *static_cast<sqlite3 *const *>(handle.constData()))
                return std::make_unique<SqliteCursor>(db);
        }
    }
    return std::make_unique<QtCursor>();
}

QDateTime wallClock(const Cursor &c, int column) {
    // NULL gives an invalid date-time, which BoardCellText shows as an empty cell.
    return c.isNull(column) ? QDateTime() : StoredWallClock(c.text(column));
}

}  // namespace

// Returns false with the cursor's error, or a fixed text when there is no open database. Rows are
// cleared first, so a failure in the last pass can leave the rows read up to that point.
bool ReadRoomBoard(const BoardFilter &filter, std::vector<BoardRow> &rows, QString *error) {
    rows.clear();
    if (!dm || !dm->isOpen()) {
        if (error) *error = QStringLiteral("The lock database is not connected.");
        return false;
    }
    std::unique_ptr<Cursor> cursor = boardCursor();
    Cursor &q = *cursor;
    auto fail = [&] {
        if (error) *error = q.error();
        return false;
    };
    // The active stays first, by room (in the order they were made).
    QHash<int, std::vector<ActiveStay>> stays;
    QVariantList roomValues;
    for (int room : filter.rooms)
        roomValues << room;
    // The stays pass comes first so that each board row can take its stays from the hash as it is
    // read.
    if (!q.run(ActiveStaysStatement(filter), roomValues)) return fail();
    while (q.next()) {
        // Room, GuestLeaveTime, LeaveTime, GuestName, GuestID, InputTime, InputUser, Rom, GuestInTime
        ActiveStay s;
        s.guestLeaveTime = wallClock(q, 1);
        s.leaveTime = wallClock(q, 2);
        s.guestName = q.text(3);
        s.guestId = q.text(4);
        s.inputTime = wallClock(q, 5);
        s.inputUser = q.text(6);
        s.rom = q.text(7);
        s.guestInTime = wallClock(q, 8);
        stays[q.integer(0)].push_back(std::move(s));
    }
    if (q.failed()) return fail();
    // The names of buildings, room types and states by key.
    QHash<int, QString> buildingNames, stateTitles;
    QHash<int, std::pair<QString, QVariant>> roomTypes;  // title, guests
    // Each take lambda reads the cursor's current row, so it must only be called between a
    // successful next() and the following run().
    const struct {
        const char *sql;
        std::function<void()> take;
    } lookups[] = {
        {"select building_id, building_name from building", [&] { buildingNames.insert(q.integer(0), q.text(1)); }},
        {"select ID, State_Title from RoomStateType", [&] { stateTitles.insert(q.integer(0), q.text(1)); }},
        {"select ID, Title, guest_count from RoomType",
         [&] {
             roomTypes.insert(q.integer(0), {q.text(1), q.value(2)});
         }},
    };
    for (const auto &lookup : lookups) {
        if (!q.run(QString::fromLatin1(lookup.sql), {})) return fail();
        while (q.next())
            lookup.take();
        if (q.failed()) return fail();
    }
    // The rooms in board order, each with its active stays (a room with two gives two rows).
    if (!q.run(BoardStatement(filter), BuildBoardConditions(filter).values)) return fail();
    // As many rows as the last board had, so that the vector does not grow (and move its rows)
    // step by step.
    static std::atomic<size_t> lastCount{0};
    // The count is only a capacity hint shared by every caller, so relaxed ordering is enough.
    rows.reserve(lastCount.load(std::memory_order_relaxed));
    while (q.next()) {
        // Room, Building, Floor, District, RoomType, RoomStateID
        BoardRow row;
        row.room = q.integer(0);
        row.building = q.integer(1);
        // Keys missing from a lookup table give an empty name, and an unknown room type leaves
        // roomType and inMax unset.
        row.buildingName = buildingNames.value(row.building);
        row.floor = q.integer(2);
        row.district = q.integer(3);
        const auto type = roomTypes.constFind(q.integer(4));
        if (type != roomTypes.constEnd()) {
            row.roomType = type->first;
            row.inMax = type->second;
        }
        // A NULL state becomes -1, which has no title and, through BoardIcon, no icon.
        row.roomStateId = q.isNull(5) ? -1 : q.integer(5);
        row.roomState = stateTitles.value(row.roomStateId);
        const auto found = stays.constFind(row.room);
        if (found == stays.constEnd()) {
            rows.push_back(std::move(row));
            continue;
        }
        for (const ActiveStay &s : *found) {
            // Each stay gets its own copy of the room part, marked occupied.
            BoardRow withStay = row;
            withStay.occupied = true;
            withStay.rom = s.rom;
            withStay.guestName = s.guestName;
            withStay.guestId = s.guestId;
            withStay.guestInTime = s.guestInTime;
            withStay.guestLeaveTime = s.guestLeaveTime;
            withStay.leaveTime = s.leaveTime;
            withStay.inputUser = s.inputUser;
            withStay.inputTime = s.inputTime;
            rows.push_back(std::move(withStay));
        }
    }
    if (q.failed()) return fail();
    lastCount.store(rows.size(), std::memory_order_relaxed);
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
    // The stored date and time fields are kept as they are and marked UTC, so no time-zone
    // conversion shifts the wall-clock time.
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime d = value.toDateTime();
        return d.isValid() ? QDateTime(d.date(), d.time(), Qt::UTC) : QDateTime();
    }
    // "yyyy-MM-ddTHH:mm:ss[.zzz…]", with a space for the T on the server.
    const QString text = value.toString();
    // The fast path checks the separators at fixed positions before reading the digits. Anything
    // else, or invalid digits, falls through to Qt's ISO parser.
    if (text.size() >= 19 && text.at(4) == u'-' && text.at(7) == u'-' && (text.at(10) == u'T' || text.at(10) == u' ') &&
        text.at(13) == u':' && text.at(16) == u':') {
        int ms = 0;
        // Up to three fraction digits are read, scaled 100, 10, 1: ".5" gives 500 ms and ".123456"
        // gives 123 ms. The size check requires at least one character after the dot.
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
    // These are the four columns BoardCellText formats as date-times.
    return column == 9 || column == 10 || column == 11 || column == 13;
}

QString BoardCellText(const BoardRow &row, int column, const QLocale &locale) {
    // Invalid times, such as a NULL LeaveTime, become empty cells.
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
            // A room type with no guest count shows an empty cell, not "0".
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
    // Uses the default locale, not one passed in by the caller.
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
    try {
        RunInWriteTransaction([&] {
            QList<int> closed;
            for (int room : rooms) {
                // Closes every active stay of the room at once. The affected row count tells how
                // many stays there were.
                const QSqlQuery q = RunQuery(QStringLiteral("Update GuestInRecord Set enOverride = 1, LeaveTime = ?\n"
                                                            "Where Room = ?\nand\nenOverride = 0"),
                                             {now, room});
                const int stays = q.numRowsAffected();
                // Rooms with no active stay are not logged and not included in the change notice.
                if (stays <= 0) continue;
                LogOperatorAction(LogAction::CheckOut, room, {},
                                  stays == 1 ? QStringLiteral("from the board")
                                             : QStringLiteral("from the board, %1 stays").arg(stays));
                closed << room;
            }
            // Called inside the transaction, and also when the list is empty. A DbError from any
            // statement ends the whole call with false.
            NotifyRoomsChanged(closed);
        });
    } catch (const DbError &e) {
        if (error) *error = e.message();
        return false;
    }
    return true;
}

BoardCheckIn CheckInFromBoard(const QList<int> &selectedInBoardOrder) {
    BoardCheckIn c;
    // Only the first eight selected rooms reach the check-in. For example, ten selected rooms give
    // eight rooms with moreRooms true.
    c.rooms = selectedInBoardOrder.mid(0, 8);
    c.moreRooms = selectedInBoardOrder.size() > 1;
    return c;
}

PopupOffer PopupOfferFor(const QList<int> &iconsInBoardOrder, bool moreGuestCards) {
    PopupOffer o;
    // Every entry counts: a free room and an occupied one together offer neither check-in nor
    // check-out, whichever of them comes first on the board.
    for (int icon : iconsInBoardOrder) {
        // Free, Booked and State3 rooms rule out check-out. Every other icon, including CheckIn,
        // Bad, Dirty and -1, rules out check-in. An empty list changes neither choice.
        if (icon == int(BoardIconIndex::Free) || icon == int(BoardIconIndex::Booked) ||
            icon == int(BoardIconIndex::State3))
            o.checkOut = false;
        else
            o.checkIn = false;
    }
    // With MoreGuestCards on, check-in is offered again whatever the selection holds.
    if (moreGuestCards) o.checkIn = true;
    return o;
}

}  // namespace pardova
