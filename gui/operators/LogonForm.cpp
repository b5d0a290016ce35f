/*
 * Runs the logon dialog: the ID box is filled from the database, the lock database's titles are
 * refreshed, and OK hands the chosen ID and the typed password to Logon. Only LoggedOn accepts the
 * dialog. A refusal or a database error shows a message and selects the password for retyping.
 * Close rejects.
 */
#include "gui/operators/LogonForm.h"

#include <QPushButton>

#include "UserPrompt.h"
#include "app/core/Database.h"
#include "app/core/Settings.h"
#include "app/operators/Operators.h"
#include "ui_LogonForm.h"

namespace pardova {

TLogonForm::TLogonForm(QWidget *parent) : BaseDialog(parent), ui(std::make_unique<Ui::TLogonForm>()) {
    ui->setupUi(this);
    connect(ui->Ok_Bt, &QPushButton::clicked, this, &TLogonForm::Ok_BtClick);
    connect(ui->Close_Bt, &QPushButton::clicked, this, &TLogonForm::reject);
    FormCreate();
}

TLogonForm::~TLogonForm() = default;

void TLogonForm::FormCreate() {
    initLanguage();
    QStringList ids;
    // The IDs are read only when dm exists; without it the box is left with no entries.
    if (dm) dm->GetDataTypeItems(0, ids, QString());
    // A case-insensitive sort, so "admin", "Bob" and "clerk" stay in that order instead of "Bob"
    // coming before the lower-case IDs.
    ids.sort(Qt::CaseInsensitive);
    ui->SystemLogin_Code->clear();
    ui->SystemLogin_Code->addItems(ids);
    InitData();
    ui->SystemLogin_Code->setFocus();
}

void TLogonForm::InitData() {
    QString error;
    // RefreshTitles takes the window's texts by number through this lambda. A failure is only
    // logged and does not stop the logon.
    if (!RefreshTitles([this](int n) { return message(n); }, LockDbCreated, &error))
        qWarning("The titles of the lock database were not refreshed: %s", qPrintable(error));
}

void TLogonForm::Ok_BtClick() {
    // currentText() is what the box shows, whether it was picked from the list or typed.
    const LogonOutcome outcome = Logon(ui->SystemLogin_Code->currentText(), ui->SystemLogin_Pas->text());
    switch (outcome.result) {
        case LogonResult::LoggedOn:
            accept();
            return;
        case LogonResult::DatabaseError:
            // A database error shows the database's own words under the window's title rather than
            // one of the logon texts.
            windowPrompt().message(windowTitle(), outcome.error, UserPrompt::Icon::Error);
            break;
        case LogonResult::Refused:
            windowPrompt().message(message(MsgRefusedCaption), message(MsgRefused), UserPrompt::Icon::Error);
            break;
    }
    // After either refusal the password is focused and selected, so the next keystrokes replace
    // it.
    ui->SystemLogin_Pas->setFocus();
    ui->SystemLogin_Pas->selectAll();
}

}  // namespace pardova
