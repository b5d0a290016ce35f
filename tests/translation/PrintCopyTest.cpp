// The report library's reduced copy of the component: same database, same loading.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSqlQuery>

#include "Language.h"
#include "LanguageDb.h"
#include "QtPrinters.h"
#include "tests/support/TestSupport.h"

using namespace pardova;

// The first TLanguage creates the database. A 2052 row for PrintForm/Title_Label is then written
// directly. A second TLanguage set to 2052 finds the label by its object name and applies the
// row's text: line.
TEST(PrintCopy, LoadsTheRowsOfItsWindowFromTheSharedDatabase) {
    pardova::test::TempDir dir;
    const QString db = QString::fromStdString(dir.file("db/Language.db"));
    QWidget window;
    window.setObjectName(QStringLiteral("PrintForm"));
    auto *title = new QLabel(QStringLiteral("Opening records"), &window);
    title->setObjectName(QStringLiteral("Title_Label"));
    {
        // Scoped so this component is destroyed before the row is written through a separate
        // connection.
        TLanguage creator(&window, db);  // creates the file and its tables
        EXPECT_TRUE(creator.isOpen());
    }
    {
        LanguageConnection conn(db);
        QSqlQuery q(conn.db());
        q.prepare(
            QStringLiteral("INSERT INTO Component_Table (AppName, FormName, ComponentName, LanguageID, "
                           "ComponentClass, ComponentProperty) VALUES (?, ?, ?, ?, ?, ?)"));
        // Bound in the column order of the INSERT. The last value is one property line,
        // name:value.
        for (const QVariant &v :
             QVariantList{QStringLiteral("Pardova"), QStringLiteral("PrintForm"), QStringLiteral("Title_Label"), 2052,
                          QStringLiteral("QLabel"), QStringLiteral("text:开门记录")})
            q.addBindValue(v);
        ASSERT_TRUE(q.exec());
    }
    TLanguage language(&window, db);
    // Needed before LoadLanguage, because rows are filtered by LanguageID. Without it the id comes
    // from currentLanguageId, which is 1033 when no environment is set, and the 2052 row would not
    // match.
    language.setLanguageID(2052);
    language.LoadLanguage();
    EXPECT_EQ(title->text(), QStringLiteral("开门记录"));
}
