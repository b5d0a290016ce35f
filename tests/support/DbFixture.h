// A temporary program folder with its own lock database, on SQLite or on the test run's
// PostgreSQL server (one fresh database per test, dropped afterwards).
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QVariant>
#include <memory>

#include "UserPrompt.h"
#include "app/core/Dialect.h"
#include "tests/support/TestSupport.h"

namespace pardova {
// Readable parameter names in test output.
inline void PrintTo(DbKind kind, std::ostream *os) {
    *os << (kind == DbKind::SQLite ? "SQLite" : "PostgreSQL");
}
}  // namespace pardova

namespace pardova::test {

// The first row of a query on the shared connection, its values in column order (empty when no
// row came back); a statement the database refuses fails the test.
QVariantList queryRow(const QString &sql, const QVariantList &values = {});

std::string backendName(const ::testing::TestParamInfo<DbKind> &info);

// A statement of another desk on the same database: run on a connection of its own and committed
// at once; a statement the database refuses fails the test.
void runAtOtherDesk(const QString &sql, const QVariantList &values = {});

class ProgramFolder {
public:
    // Makes the folder the program home and, for PostgreSQL, writes the connection settings.
    // `available` is false when PostgreSQL is wanted but no server is configured.
    explicit ProgramFolder(DbKind kind);
    ~ProgramFolder();

    bool available() const { return available_; }
    const TempDir &dir() const { return dir_; }
    QString path(const QString &relative) const;
    QString dbName() const { return dbName_; }
    DbKind kind() const { return kind_; }
    // Settings file lines to append (e.g. "[SystemInfo]\nDayCount=3\n").
    void appendSettings(const std::string &text) const;
    // Changes one key of the settings file.
    void setSetting(const std::string &section, const std::string &key, const std::string &value) const;

    // Drops the PostgreSQL database (a test that checks a first start on the server uses it).
    void dropServerDatabase() const;

private:
    DbKind kind_;
    TempDir dir_;
    QString dbName_;
    bool available_ = true;
};

// Runs every test of the suite on both databases; the PostgreSQL variant skips itself (or fails,
// when the test script requires the server) when no server is configured.
class DbTest : public ::testing::TestWithParam<DbKind> {
protected:
    void SetUp() override;
    void TearDown() override;
    // Creates the lock database and connects the data module, as the start-up does.
    void createAndConnect();

    std::unique_ptr<ProgramFolder> folder;
};

}  // namespace pardova::test
