/*
 * Reads one operator group's row from the `groups` table and turns each of its bit columns into a
 * flag of `GroupRights`. `CurrentRights` does this for the logged-on operator's group and uses a
 * set with every right off when there is no row to read.
 */
#include "app/operators/Rights.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include "app/core/Database.h"
#include "app/core/Settings.h"

namespace pardova {

std::optional<GroupRights> LoadGroupRights(int groupId) {
    if (!dm) return std::nullopt;
    QSqlQuery q(dm->conn());
    q.prepare(QStringLiteral("select * from groups where ID = ?"));
    q.addBindValue(groupId);
    // A failed query and a group ID with no row both give nullopt, so the caller cannot tell them
    // apart.
    if (!q.exec() || !q.next()) return std::nullopt;
    const QSqlRecord r = q.record();
    // A right the row has no column for is not granted.
    auto bit = [&](const char *column) {
        const int i = r.indexOf(QString::fromLatin1(column));
        // Only a value that converts to exactly 1 grants the right: 2, 0 and NULL (which `toInt`
        // turns into 0) all leave it off. The lambda reads `q`'s current row, so it is only valid
        // after the `next()` above.
        return i >= 0 && q.value(i).toInt() == 1;
    };
    GroupRights g;
    g.clientcard = bit("clientcard");
    g.timecard = bit("timecard");
    g.emergentcard = bit("emergentcard");
    g.guestcard = bit("guestcard");
    g.floorcard = bit("floorcard");
    g.districtcard = bit("districtcard");
    g.districtcard2 = bit("districtcard2");
    g.buildingcard = bit("buildingcard");
    g.longopencard = bit("longopencard");
    g.mastercard = bit("mastercard");
    g.settingcard = bit("settingcard");
    g.overridecard = bit("overridecard");
    g.datacard = bit("datacard");
    g.checkoutcard = bit("checkoutcard");
    g.checkin = bit("checkin");
    g.checkout = bit("checkout");
    g.operatormanage = bit("operatormanage");
    g.systeminfo = bit("systeminfo");
    g.roomtype = bit("roomtype");
    g.roominfo = bit("roominfo");
    g.districtinfo = bit("districtinfo");
    g.backuprestore = bit("backuprestore");
    g.masterdata = bit("masterdata");
    g.locksettings = bit("locksettings");
    g.cardprep = bit("cardprep");
    g.simulator = bit("simulator");
    g.operatorlog = bit("operatorlog");
    return g;
}

GroupRights CurrentRights() {
    // With no row, `value_or` gives the default `GroupRights`, in which every flag is false.
    return LoadGroupRights(LockSystemInfo.OperatorGroupID).value_or(GroupRights{});
}

}  // namespace pardova
