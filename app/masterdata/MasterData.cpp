/*
 * Looks up buildings through RunQuery: a building's ID by name, the number of buildings when the
 * name is empty, and a building's name by its ID.
 */
#include "app/masterdata/MasterData.h"

#include <QSqlQuery>
#include <QVariant>

#include "app/core/Database.h"

namespace pardova {

int GetBuildingID(const QString &name) {
    if (name.isEmpty()) {
        QSqlQuery q = RunQuery(QStringLiteral("select count(*) from building"));
        return q.next() ? q.value(0).toInt() : 0;
    }
    // The name comparison is built by the database dialect, so the match follows that dialect's
    // text rule rather than a plain equals.
    QSqlQuery q = RunQuery(QStringLiteral("select building_id from building where ") +
                               dm->dialect().textEquals(QStringLiteral("building_name")),
                           {name});
    return q.next() ? q.value(0).toInt() : NoSuchBuilding;
}

QString GetBuildingName(int building) {
    QSqlQuery q = RunQuery(QStringLiteral("select building_name from building where building_id = ?"), {building});
    // An ID that no row has gives a null string.
    return q.next() ? q.value(0).toString() : QString();
}

}  // namespace pardova
