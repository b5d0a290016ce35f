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
    if (!q.exec() || !q.next()) return std::nullopt;
    const QSqlRecord r = q.record();
    auto bit = [&](const char *column) { return q.value(r.indexOf(QString::fromLatin1(column))).toInt() == 1; };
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
    return g;
}

GroupRights CurrentRights() {
    return LoadGroupRights(LockSystemInfo.OperatorGroupID).value_or(GroupRights{});
}

}  // namespace pardova
