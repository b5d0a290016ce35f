// The start-up windows and the operators' windows take part in the completeness check of the
// shipped texts. Their folder needs a lock database.
#include <QDir>
#include <QMap>
#include <QSqlQuery>

#include "UserPrompt.h"
#include "app/core/Database.h"
#include "app/core/LockDb.h"
#include "app/core/ProgramHome.h"
#include "app/core/Settings.h"
#include "app/operators/Operators.h"
#include "gui/base/WindowRegistry.h"
#include "gui/operators/ChangePasswordForm.h"
#include "gui/operators/LogonForm.h"
#include "gui/operators/OperatorForm.h"
#include "gui/operators/OperatorLogForm.h"
#include "gui/operators/WelcomeForm.h"
#include "tests/support/WindowCheckDb.h"

using namespace pardova;

PARDOVA_CHECK_SETUP(pardova::test::openLockDatabase);

PARDOVA_CHECK_WINDOW("WelcomeForm", [] { return new TWelcomeForm; });
PARDOVA_CHECK_WINDOW("Operator_Form", [] { return new TOperator_Form; });
PARDOVA_CHECK_WINDOW("ChangePassword_Form", [] { return new TChangePassword_Form; });
PARDOVA_CHECK_WINDOW("OperatorLog_Form", [] { return new TOperatorLog_Form; });

namespace {

// The titles the logon window writes, by the number of the message each comes from.
QMap<int, QString> storedTitles() {
    const std::pair<const char *, int> tables[] = {{"select c_title from cardtype order by ID", 3},
                                                   {"select keykind from keykindtable order by keyid", 18},
                                                   {"select state_title from roomstatetype order by ID", 28},
                                                   {"select title from roomtype order by ID", 34},
                                                   {"select groupname from groups order by ID", 39}};
    QMap<int, QString> titles;
    for (const auto &[sql, offset] : tables) {
        QSqlQuery q(dm->conn());
        q.exec(QString::fromLatin1(sql));
        for (int n = offset; q.next(); ++n)
            titles.insert(n, q.value(0).toString());
    }
    return titles;
}

// The logon window writes the titles of the language it opens in into the lock database that
// every checked window shares; the windows checked after it find the titles as they were.
QWidget *createLogonWindow() {
    const QMap<int, QString> before = dm ? storedTitles() : QMap<int, QString>();
    auto *window = new TLogonForm;
    QObject::connect(window, &QObject::destroyed, [before] {
        if (dm) RefreshTitles([before](int n) { return before.value(n); }, true);
    });
    return window;
}

}  // namespace

PARDOVA_CHECK_WINDOW("LogonForm", createLogonWindow);
