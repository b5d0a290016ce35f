#include "app/core/Schema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <algorithm>

namespace pardova {

namespace {

using C = ColType;
constexpr bool PK = true;
constexpr bool NN = true;

// Column shorthands.
Column identityKey(const char *n) {
    return {n, C::Identity, 0, PK, NN, nullptr};
}
Column col(const char *n, ColType t, bool notNull = false, const char *def = nullptr) {
    return {n, t, 0, false, notNull, def};
}
Column str(const char *n, int len, bool notNull = false, const char *def = nullptr) {
    return {n, C::VarChar, len, false, notNull, def};
}
Column right(const char *n, const char *def) {
    return {n, C::Bit, 0, false, NN, def};
}

// The rights, in the order of their columns; those from FirstVersion3Right on came with schema
// version 3 (backup and restore, master data, lock settings and database, card preparation, the
// simulator), which an older database gets from its upgrade step.
const char *const RightColumns[] = {
    "clientcard",    "timecard",     "emergentcard",   "guestcard",   "floorcard",    "districtcard", "districtcard2",
    "buildingcard",  "longopencard", "mastercard",     "settingcard", "overridecard", "datacard",     "checkoutcard",
    "checkin",       "checkout",     "operatormanage", "systeminfo",  "roomtype",     "roominfo",     "districtinfo",
    "backuprestore", "masterdata",   "locksettings",   "cardprep",    "simulator",    "operatorlog"};
constexpr int RightCount = sizeof RightColumns / sizeof *RightColumns;
constexpr int FirstVersion3Right = 21;
// The operator log window's right came with schema version 9.
constexpr int FirstVersion9Right = 26;

// Rights of the three seed groups, in the order of RightColumns: the administrators (group 0)
// have every right; the managers keep the master data their room rights gave them, and get none
// of the other rights of version 3; the front desk none. The operator log is the administrators'.
const int SeedRights[3][RightCount] = {
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 1, 0, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0},
    {0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

std::vector<Column> groupColumns() {
    std::vector<Column> cols = {{"ID", C::Int, 0, PK, false, nullptr}, str("groupname", 20, NN), str("explain", 20)};
    // Defaults of the rights: time cards, guest cards, check-in and check-out are granted.
    for (const char *r : RightColumns) {
        const QByteArray name(r);
        const bool granted = name == "timecard" || name == "guestcard" || name == "checkin" || name == "checkout";
        cols.push_back(right(r, granted ? "1" : "0"));
    }
    return cols;
}

QString joinLines(const QStringList &lines) {
    return lines.join(QStringLiteral("\r\n"));
}

QString columnLine(const Column &c, const Dialect &d) {
    const QString name = QString::fromLatin1(c.name);
    QString line = name + u' ' + d.columnType(c.type, c.length, name, c.primaryKey);
    if (c.primaryKey) {
        line += QStringLiteral(" PRIMARY KEY");
        if (c.type == C::Identity && d.isSQLite()) line += QStringLiteral(" AUTOINCREMENT");
    }
    // Identity columns are never null; saying "null" of one is an error on PostgreSQL.
    if (c.type != C::Identity) {
        if (c.notNull) line += QStringLiteral(" not null");
        if (!c.notNull && !c.primaryKey) line += QStringLiteral(" null");
    }
    if (c.def) line += QStringLiteral(" default ") + QString::fromLatin1(c.def);
    return line;
}

// SQLite cannot add a constraint to an existing table, so its foreign keys are part of the
// table's definition there (under the same names).
QStringList inlineForeignKeys(const char *table) {
    QStringList out;
    for (const auto &fk : LockForeignKeys()) {
        if (QByteArray(fk.table) != table) continue;
        out << QStringLiteral("CONSTRAINT %1 FOREIGN KEY (%2) REFERENCES %3(%4)")
                   .arg(QString::fromLatin1(fk.name), QString::fromLatin1(fk.column), QString::fromLatin1(fk.refTable),
                        QString::fromLatin1(fk.refColumn));
    }
    return out;
}

QString createTable(const Table &t, const Dialect &d) {
    QStringList items;
    for (const Column &c : t.columns)
        items << columnLine(c, d);
    if (d.isSQLite()) items << inlineForeignKeys(t.name);
    QStringList lines;
    lines << QStringLiteral("Create Table ") + QString::fromLatin1(t.name);
    for (qsizetype i = 0; i < items.size(); ++i) {
        lines << (i == 0 ? QStringLiteral("(") : QString()) + items[i] +
                     (i + 1 < items.size() ? QStringLiteral(",") : QStringLiteral(")"));
    }
    return joinLines(lines);
}

// An identity column that is not the row key: SQLite numbers it with the row's own number.
QString identityTrigger(const Table &t, const Column &c) {
    const QString table = QString::fromLatin1(t.name), column = QString::fromLatin1(c.name);
    return joinLines(
        {QStringLiteral("CREATE TRIGGER %1_%2_identity AFTER INSERT ON %1").arg(table, column),
         QStringLiteral("WHEN NEW.%1 IS NULL").arg(column),
         QStringLiteral("BEGIN UPDATE %1 SET %2 = NEW.rowid WHERE rowid = NEW.rowid; END").arg(table, column)});
}

// The guest query: every search is a check-in range.
const char *const GuestInTimeIndex =
    "CREATE index IF NOT EXISTS guestinrecord_guestintime_index ON guestinrecord(guestintime)";

// Indexes the daily queries need as years of stays, issued cards and opening records pile up.
const char *const ExtraIndexes[] = {
    "CREATE index guestinrecord_room_index ON guestinrecord(room)",
    // The active stays alone: what the board and every check-in ask for stays as small as the
    // hotel, however many years of closed stays pile up beside it.
    "CREATE index guestinrecord_active_room_index ON guestinrecord(room) WHERE enoverride = 0",
    "CREATE index guestinrecord_rom_index ON guestinrecord(rom)",
    "CREATE index makecardrecord_rom_index ON makecardrecord(rom)",
    "CREATE index makecardrecord_inputtime_index ON makecardrecord(inputtime)",
    "CREATE index opendoorrecord_room_index ON opendoorrecord(room, opentime)",
    "CREATE index opendoorrecord_opentime_index ON opendoorrecord(opentime)",
    "CREATE index group_checkin_group_index ON group_checkin_rec(group_id, enoverride)",
    "CREATE index cardissue_state_index ON cardissue(state, room)",
    GuestInTimeIndex,
};

// The card issue log: every card the program sets out to write, recorded before the card is
// written (pending), then done with its card number, or failed. A pending row holds the rooms of
// a check-in against a second desk and is what the operator is shown after a crash between card
// and record. Added in schema version 2.
Table cardIssueTable() {
    return {"cardissue",
            {identityKey("ID"), col("state", C::TinyInt, NN, "0"), str("operation", 20, NN),
             col("cardtype", C::TinyInt, NN), col("room", C::Int), str("rooms", 100), str("holder", 20),
             str("explain", 50), str("guestname", 20), str("guestid", 20), col("starttime", C::DateTime),
             col("endtime", C::DateTime), col("enoverride", C::TinyInt, NN, "0"), col("lossreport", C::Bit, NN, "0"),
             col("recordstays", C::Bit, NN, "0"), str("makeuser", 20), col("inputtime", C::DateTime, NN),
             str("rom", 20), col("record_id", C::Int), str("reason", 200), col("finishtime", C::DateTime),
             // A group's card: the stays carry the group; an extension: the stay it moves.
             col("group_id", C::Int, NN, "0"), col("stay_id", C::Int),
             // A card the hotel's PMS asked for: its reservation number and clerk.
             str("reservation", 10), str("clerk", 20)},
            nullptr,
            nullptr};
}

// Who did what at which desk: one row per action, written in the transaction of the action
// itself. Added in schema version 9.
Table operatorLogTable() {
    return {"operator_log",
            {identityKey("ID"), col("logtime", C::DateTime, NN), str("operatorid", 20), str("host", 64),
             str("action", 20, NN), col("room", C::Int), str("cardno", 20), str("detail", 255)},
            nullptr,
            nullptr};
}
const char *const OperatorLogIndex = "CREATE index operator_log_time_index ON operator_log(logtime)";

// The change counter the desks compare when they cannot be told of changes: one row per kind of
// change, bumped by every transaction that changes rooms or stays.
QString changesTable() {
    return joinLines({QStringLiteral("Create Table pardova_changes"), QStringLiteral("(name varchar(20) PRIMARY KEY,"),
                      QStringLiteral("counter int not null default 0)")});
}
const char *const ChangesSeedRow = "insert into pardova_changes (name, counter) values ('rooms', 0)";

class Writer {
public:
    explicit Writer(QSqlDatabase &db) : db_(db) {}
    // Runs a statement with bound values; false with the error kept on failure.
    bool run(const QString &sql, const QVariantList &values = {}) {
        QSqlQuery q(db_);
        if (!q.prepare(sql)) return fail(q);
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec()) return fail(q);
        return true;
    }
    bool exec(const QString &sql) {
        QSqlQuery q(db_);
        if (!q.exec(sql)) return fail(q);
        return true;
    }
    const QString &error() const { return error_; }

private:
    bool fail(const QSqlQuery &q) {
        error_ = q.lastError().text();
        if (error_.trimmed().isEmpty()) error_ = q.lastError().databaseText();
        return false;
    }
    QSqlDatabase &db_;
    QString error_;
};

bool writeSeedRows(Writer &w, const QString &seedPasswordHash) {
    for (int i = 1; i <= 8; ++i) {
        if (!w.run(QStringLiteral("insert into building (building_id, building_name) values (?, ?)"),
                   {i, QString::number(i)}))
            return false;
    }
    for (int i = 1; i <= 15; ++i) {
        if (i == 13) continue;
        if (!w.run(QStringLiteral("insert into cardtype (ID, c_title) values (?, ?)"), {i, QString::number(i)}))
            return false;
    }
    for (int i = 1; i <= 32; ++i) {
        if (!w.run(QStringLiteral("insert into commondoor (cd_title, enabled) values (?, ?)"),
                   {QString(QStringLiteral("Common door ") + QString::number(i)), 0}))
            return false;
    }
    QString rightList, marks;
    for (const char *r : RightColumns) {
        rightList += QStringLiteral(", ") + QString::fromLatin1(r);
        marks += QStringLiteral(", ?");
    }
    for (int g = 0; g < 3; ++g) {
        QVariantList values{g, QString::number(g)};
        for (int r = 0; r < RightCount; ++r)
            values << SeedRights[g][r];
        if (!w.run(QStringLiteral("insert into groups (ID, groupname") + rightList + QStringLiteral(") values (?, ?") +
                       marks + QStringLiteral(")"),
                   values))
            return false;
    }
    for (int i = 2; i <= 10; ++i) {
        if (!w.run(QStringLiteral("insert into keykindtable (keyid, keykind) values (?, ?)"), {i, QString::number(i)}))
            return false;
    }
    if (!w.run(QStringLiteral("insert into operator (ID, pass, staffer, groupid) values (?, ?, ?, ?)"),
               {QStringLiteral("SYSTEM"), seedPasswordHash, QStringLiteral("SYSTEM"), 0}))
        return false;
    for (int i = 0; i <= 4; ++i) {
        if (!w.run(QStringLiteral("insert into roomstatetype (ID, state_title) values (?, ?)"),
                   {i, QStringLiteral("1")}))
            return false;
    }
    for (int i = 0; i <= 3; ++i) {
        if (!w.run(QStringLiteral("insert into roomtype (title, guest_count, price) values (?, ?, ?)"),
                   {QString::number(i), 2, 1000}))
            return false;
    }
    return w.exec(QString::fromLatin1(ChangesSeedRow)) &&
           w.run(QStringLiteral("insert into pardova_meta (name, value) values (?, ?)"),
                 {QStringLiteral("schema_version"), QString::number(LockSchemaVersion)});
}

}  // namespace

const std::vector<Table> &LockTables() {
    static const std::vector<Table> tables = {
        {"building",
         {col("ID", C::Identity),
          {"building_id", C::Int, 0, PK, NN, "1"},
          str("building_name", 40),
          str("building_desc", 100)},
         "buildingindex",
         "building_id"},
        {"cardtype", {{"ID", C::TinyInt, 0, PK, false, nullptr}, str("c_title", 20, NN)}, "cardtypeindex", "c_title"},
        {"commondoor",
         {identityKey("ID"), str("cd_title", 30), str("cd_describe", 50), col("enabled", C::Bit, NN, "0"),
          str("cd_note", 50)},
         nullptr,
         nullptr},
        {"group_checkin_rec",
         {identityKey("ID"), col("rec_id", C::Int, NN), col("group_id", C::Int, NN, "0"), col("room", C::Int, NN),
          col("in_num", C::Int), col("deposit", C::Money), col("room_rate", C::Money), col("other_fee", C::Money),
          col("in_time", C::DateTime), col("out_time", C::DateTime), str("contact", 50), str("address", 255),
          str("fax", 50), str("post_code", 20), col("add_dt", C::DateTime), str("add_user", 50),
          col("booking", C::Int, NN, "0"), col("enoverride", C::TinyInt, NN, "0"), col("leavetime", C::DateTime)},
         "group_checkin_index",
         "ID"},
        {"group_info",
         {identityKey("ID"), col("group_id", C::Int, NN), str("group_name", 255), str("country", 50), str("phone", 50),
          str("contact", 50), str("address", 255), str("fax", 50), str("post_code", 20), col("add_dt", C::DateTime),
          str("add_user", 50)},
         "group_info_index",
         "group_id"},
        {"groups", groupColumns(), nullptr, nullptr},
        {"guestinrecord",
         {identityKey("ID"), str("guestname", 20, false, "'empty'"), str("guestid", 20, false, "'empty'"),
          col("room", C::Int, NN), str("rom", 8, NN), col("guestintime", C::DateTime, NN),
          col("guestleaveTime", C::DateTime, NN), col("leavetime", C::DateTime), col("enoverride", C::TinyInt, NN, "0"),
          str("inputuser", 20), col("inputtime", C::DateTime, NN), col("group_id", C::Int, NN, "0"),
          col("guest_sn", C::Int, false, "1"), str("door_id", 20), str("room_str", 20), str("reservation", 10),
          str("clerk", 20)},
         nullptr,
         nullptr},
        {"keykindtable", {col("keyid", C::TinyInt), str("keykind", 50, NN)}, nullptr, nullptr},
        {"makecardrecord",
         {identityKey("ID"), col("room", C::Int), str("rom", 20, NN), col("building", C::Int), col("floor", C::Int),
          col("district", C::Int), col("cardtype", C::TinyInt, NN), str("makeuser", 20, NN, "'empty'"),
          col("starttime", C::DateTime), col("endtime", C::DateTime), col("enoverride", C::TinyInt, NN, "0"),
          str("holder", 20, false, "'empty'"), str("explain", 50), col("inputtime", C::DateTime, NN),
          col("cardstatus", C::TinyInt, NN, "0"), str("door_id", 20), str("room_str", 20), str("reservation", 10),
          str("clerk", 20)},
         nullptr,
         nullptr},
        {"opendoorrecord",
         {identityKey("ID"), col("room", C::Int, NN), str("rom", 8), col("cardtype", C::Int, NN),
          col("opentime", C::DateTime, NN), str("door_id", 20), str("room_str", 20)},
         nullptr,
         nullptr},
        // pass holds an Argon2id hash, which needs more room than a plain password did.
        {"operator",
         {{"ID", C::VarChar, 20, PK, false, nullptr},
          str("pass", 128, NN),
          str("branch", 20),
          str("staffer", 20),
          col("groupid", C::Int, NN),
          col("thetime", C::DateTime)},
         nullptr,
         nullptr},
        {"roominfo",
         {identityKey("ID"), col("room", C::Int, NN, "1"), col("building", C::Int, false, "1"),
          col("floor", C::Int, false, "1"), col("district", C::Int, false, "1"), col("roomtype", C::Int, false, "1"),
          col("roomstate", C::TinyInt, false, "0"), col("common_door", C::Int, false, "1"),
          col("guest_sn", C::Int, false, "1"), col("guest_count", C::Int, false, "1"), col("room_id", C::Int),
          str("door_id", 20), str("room_str", 20)},
         "roomInfoindex",
         "Room"},
        {"roomstatetype", {{"ID", C::TinyInt, 0, PK, false, nullptr}, str("state_title", 20)}, nullptr, nullptr},
        {"roomtype",
         {identityKey("ID"), str("title", 30), col("guest_count", C::Int), col("price", C::Money)},
         nullptr,
         nullptr},
        cardIssueTable(),
        operatorLogTable(),
    };
    return tables;
}

const std::vector<ForeignKey> &LockForeignKeys() {
    static const std::vector<ForeignKey> keys = {
        {"PK_operator_groups", "operator", "groupid", "groups", "ID"},
        {"PK_roominfo_roomstatetype", "roominfo", "roomstate", "roomstatetype", "ID"},
        {"PK_roominfo_roomtype", "roominfo", "roomtype", "roomtype", "ID"},
        {"PK_roominfo_building", "roominfo", "building", "building", "building_id"},
        {"PK_makecardrecord_cardtype", "makecardrecord", "cardtype", "cardtype", "ID"},
    };
    return keys;
}

namespace {

// The guard of the rooms that guests are checked in to, in the database itself, so that no
// window, tool or second desk can delete or renumber such a room. On PostgreSQL the trigger runs
// once the room's row is locked, so it sees a check-in that held the row and committed meanwhile.
// `again`: the upgrade step, which replaces a guard an earlier run of it left.
QStringList roomGuardStatements(const Dialect &d, bool again = false) {
    const QString inUse = QStringLiteral(
        "EXISTS (select 1 from guestinrecord where room = OLD.room and enoverride = 0) OR "
        "EXISTS (select 1 from cardissue where state = 0 and recordstays = 1 and "
        "',' || rooms || ',' like '%,' || OLD.room || ',%')");
    const QString refusal = QString::fromLatin1(RoomInUseRefusal);
    struct Trigger {
        const char *name, *event, *when;
    };
    const Trigger triggers[] = {{"roominfo_guest_delete", "DELETE", nullptr},
                                {"roominfo_guest_renumber", "UPDATE OF room", "NEW.room <> OLD.room"}};
    QStringList out;
    if (!d.isSQLite()) {
        out << joinLines({QStringLiteral("CREATE OR REPLACE FUNCTION roominfo_guest_guard() RETURNS trigger AS $$"),
                          QStringLiteral("BEGIN"), QStringLiteral("IF ") + inUse + QStringLiteral(" THEN"),
                          QStringLiteral("RAISE EXCEPTION '%1';").arg(refusal), QStringLiteral("END IF;"),
                          QStringLiteral("IF TG_OP = 'DELETE' THEN RETURN OLD; END IF;"), QStringLiteral("RETURN NEW;"),
                          QStringLiteral("END $$ LANGUAGE plpgsql")});
    }
    for (const Trigger &t : triggers) {
        const QString name = QString::fromLatin1(t.name), event = QString::fromLatin1(t.event);
        const QString when = t.when ? QString::fromLatin1(t.when) : QString();
        if (d.isSQLite()) {
            out << joinLines(
                {QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 BEFORE %2 ON roominfo").arg(name, event),
                 QStringLiteral("WHEN ") + (when.isEmpty() ? inUse : when + QStringLiteral(" AND (") + inUse + u')'),
                 QStringLiteral("BEGIN SELECT RAISE(ABORT, '%1'); END").arg(refusal)});
            continue;
        }
        if (again) out << QStringLiteral("DROP TRIGGER IF EXISTS %1 ON roominfo").arg(name);
        out << joinLines({QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON roominfo FOR EACH ROW").arg(name, event),
                          (when.isEmpty() ? QString() : QStringLiteral("WHEN (") + when + QStringLiteral(") ")) +
                              QStringLiteral("EXECUTE PROCEDURE roominfo_guest_guard()")});
    }
    return out;
}

}  // namespace

QStringList LockSchemaStatements(const Dialect &d) {
    QStringList out;
    for (const Table &t : LockTables()) {
        out << createTable(t, d);
        for (const Column &c : t.columns) {
            if (d.isSQLite() && c.type == C::Identity && !c.primaryKey) out << identityTrigger(t, c);
        }
        if (t.uniqueIndex) {
            out << QStringLiteral("CREATE unique index %1 ON %2(%3)")
                       .arg(QString::fromLatin1(t.uniqueIndex), QString::fromLatin1(t.name),
                            QString::fromLatin1(t.uniqueIndexColumn));
        }
    }
    if (!d.isSQLite()) {
        // One statement per table, its constraints in one list.
        for (const char *table : {"operator", "roominfo", "makecardrecord"}) {
            QStringList adds;
            for (const auto &fk : LockForeignKeys()) {
                if (QByteArray(fk.table) != table) continue;
                adds << QStringLiteral("%1 FOREIGN KEY (%2) REFERENCES %3(%4)")
                            .arg(QString::fromLatin1(fk.name), QString::fromLatin1(fk.column),
                                 QString::fromLatin1(fk.refTable), QString::fromLatin1(fk.refColumn));
            }
            out << joinLines({QStringLiteral("ALTER TABLE ") + QString::fromLatin1(table),
                              QStringLiteral("ADD CONSTRAINT ") + adds.join(QStringLiteral(",\r\nADD CONSTRAINT "))});
        }
    }
    for (const char *sql : ExtraIndexes)
        out << QString::fromLatin1(sql);
    out << QString::fromLatin1(OperatorLogIndex);
    out << roomGuardStatements(d);
    out << changesTable();
    out << joinLines({QStringLiteral("Create Table pardova_meta"), QStringLiteral("(name varchar(50) PRIMARY KEY,"),
                      QStringLiteral("value varchar(255) null)")});
    return out;
}

int LockSeedRowCount() {
    return 8 + 14 + 32 + 3 + 9 + 1 + 5 + 4;
}

QString CreateLockSchema(QSqlDatabase &db, const Dialect &dialect, const QString &seedPasswordHash) {
    Writer w(db);
    if (!db.transaction()) {
        const QString e = db.lastError().text();
        return e.trimmed().isEmpty() ? QStringLiteral("cannot start a transaction") : e;
    }
    bool ok = true;
    for (const QString &sql : LockSchemaStatements(dialect)) {
        if (!(ok = w.exec(sql))) break;
    }
    if (ok) ok = writeSeedRows(w, seedPasswordHash);
    if (ok && db.commit()) return {};
    const QString error = ok ? db.lastError().text() : w.error();
    db.rollback();
    return error.trimmed().isEmpty() ? QStringLiteral("unknown database error") : error;
}

int ColumnLength(const char *table, const char *column) {
    for (const Table &t : LockTables()) {
        if (QByteArray(t.name) != table) continue;
        for (const Column &c : t.columns) {
            if (QByteArray(c.name).compare(column, Qt::CaseInsensitive) == 0)
                return c.type == C::VarChar ? c.length : 0;
        }
    }
    return 0;
}

QString FitToColumn(const char *table, const char *column, const QString &text) {
    const int length = ColumnLength(table, column);
    if (length <= 0 || text.size() <= length) return text;
    QString cut = text.left(length);
    // Never half a surrogate pair.
    if (cut.back().isHighSurrogate()) cut.chop(1);
    return cut;
}

namespace {

// The numbered steps that bring an older lock database to this program's schema. They only add.
struct UpgradeStep {
    int version;
    // The step's statements; `db` tells what the database already holds.
    QStringList (*statements)(const Dialect &, QSqlDatabase &db);
};

QStringList cardIssueStep(const Dialect &d, QSqlDatabase &) {
    const Table t = cardIssueTable();
    QStringList out{createTable(t, d)};
    for (const Column &c : t.columns) {
        if (d.isSQLite() && c.type == C::Identity && !c.primaryKey) out << identityTrigger(t, c);
    }
    out << QStringLiteral("CREATE index cardissue_state_index ON cardissue(state, room)");
    return out;
}

// The rights of version 3 as columns of `groups` that default to "not granted". A group keeps what
// it could do: the master data its room rights opened, the settings its system right opened. The
// administrators' group (ID 0) is then granted all of them, as on a new database.
QStringList rightsStep(const Dialect &d, QSqlDatabase &) {
    QStringList out;
    QStringList grants;
    for (int r = FirstVersion3Right; r < FirstVersion9Right; ++r) {
        out << QStringLiteral("ALTER TABLE groups ADD COLUMN ") + columnLine(right(RightColumns[r], "0"), d);
        grants << QString::fromLatin1(RightColumns[r]) + QStringLiteral(" = 1");
    }
    out << QStringLiteral("update groups set masterdata = 1 where roomtype = 1 or roominfo = 1")
        << QStringLiteral("update groups set locksettings = 1 where systeminfo = 1")
        << QStringLiteral("update groups set ") + grants.join(QStringLiteral(", ")) + QStringLiteral(" where ID = 0");
    return out;
}

// The stays' room index on the room alone, and the index of the active stays by room. The indexes
// on (room, enoverride) and on enoverride they replace are dropped: the planner would take them
// for the active stays, and over years of history they no longer fit the cache. Rows are not
// touched.
QStringList stayIndexStep(const Dialect &, QSqlDatabase &) {
    return {QStringLiteral("DROP INDEX IF EXISTS guestinrecord_room_index"),
            QStringLiteral("DROP INDEX IF EXISTS guestinrecord_active_index"),
            QStringLiteral("DROP INDEX IF EXISTS guestinrecord_active_room_index"),
            QString::fromLatin1(ExtraIndexes[0]), QString::fromLatin1(ExtraIndexes[1])};
}

// The card issue log learns the group of a group's card and the stay an extension moves.
QStringList issueStayStep(const Dialect &d, QSqlDatabase &db) {
    QStringList out;
    const QSqlRecord present = db.record(QStringLiteral("cardissue"));
    for (const Column &c : cardIssueTable().columns) {
        const QString name = QString::fromLatin1(c.name);
        if ((name == QLatin1StringView("group_id") || name == QLatin1StringView("stay_id")) && !present.contains(name))
            out << QStringLiteral("ALTER TABLE cardissue ADD COLUMN ") + columnLine(c, d);
    }
    return out;
}

// The PMS's reservation number and clerk on the stays, the card-issue records and the issue log.
QStringList reservationStep(const Dialect &d, QSqlDatabase &db) {
    QStringList out;
    for (const char *table : {"guestinrecord", "makecardrecord", "cardissue"}) {
        const QSqlRecord present = db.record(QString::fromLatin1(table));
        for (const Column &c : {str("reservation", 10), str("clerk", 20)}) {
            if (!present.contains(QString::fromLatin1(c.name)))
                out << QStringLiteral("ALTER TABLE ") + QString::fromLatin1(table) + QStringLiteral(" ADD COLUMN ") +
                           columnLine(c, d);
        }
    }
    return out;
}

// Several desks on one database: the operator log, its right (the administrators' group alone has
// it), and the change counter the desks compare.
QStringList operatorLogStep(const Dialect &d, QSqlDatabase &db) {
    QStringList out;
    const Table t = operatorLogTable();
    if (!db.tables().contains(QString::fromLatin1(t.name), Qt::CaseInsensitive)) {
        out << createTable(t, d);
        out << QString::fromLatin1(OperatorLogIndex);
    }
    const QSqlRecord groups = db.record(QStringLiteral("groups"));
    QStringList grants;
    for (int r = FirstVersion9Right; r < RightCount; ++r) {
        if (groups.contains(QString::fromLatin1(RightColumns[r]))) continue;
        out << QStringLiteral("ALTER TABLE groups ADD COLUMN ") + columnLine(right(RightColumns[r], "0"), d);
        grants << QString::fromLatin1(RightColumns[r]) + QStringLiteral(" = 1");
    }
    if (!grants.isEmpty())
        out << QStringLiteral("update groups set ") + grants.join(QStringLiteral(", ")) +
                   QStringLiteral(" where ID = 0");
    if (!db.tables().contains(QStringLiteral("pardova_changes"), Qt::CaseInsensitive))
        out << changesTable() << QString::fromLatin1(ChangesSeedRow);
    return out;
}

const UpgradeStep UpgradeSteps[] = {
    {2, cardIssueStep},
    {3, rightsStep},
    {4, [](const Dialect &d, QSqlDatabase &) { return roomGuardStatements(d, true); }},
    {5, stayIndexStep},
    {6, issueStayStep},
    // The guest query's check-in range.
    {7, [](const Dialect &, QSqlDatabase &) { return QStringList{QString::fromLatin1(GuestInTimeIndex)}; }},
    {8, reservationStep},
    {9, operatorLogStep},
};

int storedVersion(QSqlDatabase &db, bool *ok) {
    QSqlQuery q(db);
    *ok = q.prepare(QStringLiteral("select value from pardova_meta where name = ?"));
    if (*ok) {
        q.addBindValue(QStringLiteral("schema_version"));
        *ok = q.exec();
    }
    return *ok && q.next() ? q.value(0).toInt() : 0;
}

}  // namespace

QString UpgradeLockSchema(QSqlDatabase &db, const Dialect &dialect) {
    bool ok = false;
    int version = storedVersion(db, &ok);
    if (!ok) return QStringLiteral("The schema version of the lock database cannot be read: ") + db.lastError().text();
    if (version > LockSchemaVersion) {
        return QStringLiteral(
                   "The lock database was made by a newer version of this program (schema %1; this "
                   "program knows schema %2). Use that version or a newer one.")
            .arg(version)
            .arg(LockSchemaVersion);
    }
    for (const UpgradeStep &step : UpgradeSteps) {
        if (step.version <= version) continue;
        Writer w(db);
        // One step a transaction, taken under a write lock: of several desks starting at once, the
        // first runs the step and the others find it done.
        const bool begun = dialect.isSQLite() ? w.exec(QStringLiteral("BEGIN IMMEDIATE")) : db.transaction();
        if (!begun) return QStringLiteral("The lock database cannot be upgraded: ") + w.error() + db.lastError().text();
        bool done = dialect.isSQLite() || w.exec(QStringLiteral("LOCK TABLE pardova_meta IN EXCLUSIVE MODE"));
        const int now = done ? storedVersion(db, &done) : 0;
        if (done && now < step.version) {
            for (const QString &sql : step.statements(dialect, db)) {
                if (!(done = w.exec(sql))) break;
            }
            if (done) {
                done = w.run(QStringLiteral("update pardova_meta set value = ? where name = ?"),
                             {QString::number(step.version), QStringLiteral("schema_version")});
            }
        }
        if (!done || !db.commit()) {
            const QString error = w.error().isEmpty() ? db.lastError().text() : w.error();
            db.rollback();
            return QStringLiteral("The lock database cannot be upgraded to schema %1: ").arg(step.version) + error;
        }
        version = std::max(version, step.version);
    }
    return {};
}

}  // namespace pardova
