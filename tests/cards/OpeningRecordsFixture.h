// What the opening-records tests share: a lock database that refuses one card's openings.
#pragma once

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include "app/core/Database.h"

namespace pardova::test {

// From now on the database refuses to store an opening of the card `rom` (8 hex digits), as a
// full disk or a lost server would refuse it in the middle of a card's records.
inline void refuseOpeningsOf(const char *rom) {
    QStringList statements;
    if (dm->dialect().isSQLite()) {
        statements << QStringLiteral(
                          "CREATE TRIGGER refuse_opening BEFORE INSERT ON opendoorrecord WHEN NEW.rom = '%1' "
                          "BEGIN SELECT RAISE(ABORT, 'opening refused'); END")
                          .arg(QLatin1StringView(rom));
    } else {
        statements << QStringLiteral(
                          "CREATE FUNCTION refuse_opening() RETURNS trigger AS $$ BEGIN "
                          "RAISE EXCEPTION 'opening refused'; END $$ LANGUAGE plpgsql")
                   << QStringLiteral(
                          "CREATE TRIGGER refuse_opening BEFORE INSERT ON opendoorrecord FOR EACH ROW "
                          "WHEN (NEW.rom = '%1') EXECUTE FUNCTION refuse_opening()")
                          .arg(QLatin1StringView(rom));
    }
    for (const QString &sql : statements) {
        QSqlQuery q(dm->conn());
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }
}

}  // namespace pardova::test
