/*
 * Edits and tests the database connection settings. FormCreate loads the stored settings into the
 * page control, the server fields and the path memo, and chosen turns the form back into a
 * settings value on top of what was loaded. Test and Save both go through TryConnect, which tells
 * the operator about each kind of failure. Test then saves, accepts and ends the program through
 * endProgram, while Save only writes and confirms. chooseFile and endProgram are callables set in
 * the constructor.
 */
#include "gui/masterdata/CdForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "UserPrompt.h"
#include "app/core/ProgramHome.h"
#include "app/masterdata/ConnectionConfig.h"
#include "ui_CdForm.h"

namespace pardova {

TCdForm::TCdForm(QWidget *parent)
    : BaseDialog(parent), endProgram([] { QCoreApplication::exit(0); }), ui(std::make_unique<Ui::TCdForm>()) {
    ui->setupUi(this);
    // The file dialog opens at the path typed in the memo and offers .db files, with an all-files
    // choice.
    chooseFile = [this] {
        return QFileDialog::getOpenFileName(this, QString(), ui->Memo_DbPath->toPlainText().trimmed(),
                                            QStringLiteral("*.db (*.db);;* (*)"));
    };
    connect(ui->But_Test, &QPushButton::clicked, this, &TCdForm::But_TestClick);
    connect(ui->But_Save, &QPushButton::clicked, this, &TCdForm::But_SaveClick);
    connect(ui->Button1, &QPushButton::clicked, this, &TCdForm::Button1Click);
    connect(ui->Button4, &QPushButton::clicked, this, &TCdForm::Button4Click);
    // FormCreate fills the fields before the size is fixed.
    FormCreate();
    setFixedSize(size().expandedTo(minimumSizeHint()));
}

TCdForm::~TCdForm() = default;

void TCdForm::FormCreate() {
    // Shown at start-up before the settings are read, the dialog keeps its built-in texts.
    initLanguage();
    FormShow();
}

void TCdForm::FormShow() {
    LoadConnConfig();
}

// Message n, or the built-in text when the language has none.
QString TCdForm::text(int n, const char *builtIn) const {
    const QString t = message(n);
    return t.isEmpty() ? QString::fromUtf8(builtIn) : t;
}

void TCdForm::LoadConnConfig() {
    loaded_ = pardova::LoadConnConfig();
    // ConnType 0 and 1 select their own page; any other value, such as 2, opens page 0.
    ui->PageControl1->setCurrentIndex(loaded_.ConnType <= 1 ? loaded_.ConnType : 0);
    ui->E_ServerName->setText(loaded_.ServerName);
    ui->E_UserName->setText(loaded_.UserName);
    ui->E_Pass->setText(loaded_.Password);
    ui->Memo_DbPath->setPlainText(loaded_.DbPath);
}

DbConnectionSettings TCdForm::chosen() const {
    // Starting from loaded_ keeps any setting the form does not show.
    DbConnectionSettings s = loaded_;
    s.ConnType = static_cast<uint8_t>(ui->PageControl1->currentIndex());
    QString path = ui->Memo_DbPath->toPlainText().trimmed();
    // Backslashes become slashes and a relative path is placed under the writable program folder,
    // so "db\lock.db" becomes writePath("db/lock.db") and is then cleaned; an empty path stays
    // empty. The server name is trimmed, while user name and password are kept as typed.
    path.replace(u'\\', u'/');
    if (!path.isEmpty() && QDir::isRelativePath(path)) path = ProgramHome::writePath(path);
    s.DbPath = path.isEmpty() ? path : QDir::cleanPath(path);
    s.ServerName = ui->E_ServerName->text().trimmed();
    s.UserName = ui->E_UserName->text();
    s.Password = ui->E_Pass->text();
    return s;
}

void TCdForm::fileMissing() {
    windowPrompt().message(text(1, "提示"), text(0, "文件不存在!"), UserPrompt::Icon::None);
}

bool TCdForm::TryConnect() {
    QString error;
    const DbConnectionSettings s = chosen();
    // A missing file gets its own message and then, by breaking out of the switch, the general
    // failure message too. A file that is not a lock database gets only its message, with %s
    // replaced by the error. Failed and BadKind get the general message, with any error text after
    // an empty line.
    switch (pardova::TryConnect(s, &error)) {
        case TryConnectResult::Connected:
            return true;
        case TryConnectResult::FileMissing:
            fileMissing();
            break;
        case TryConnectResult::NotALockDb: {
            QString text = message(MsgNotALockDb);
            if (text.isEmpty()) text = QStringLiteral("This is not a lock database: %s.");
            windowPrompt().message(windowTitle(), text.replace(QStringLiteral("%s"), error), UserPrompt::Icon::Error);
            return false;
        }
        case TryConnectResult::Failed:
        case TryConnectResult::BadKind:
            break;
    }
    QString failure = text(4, "Database connect failure!");
    if (!error.isEmpty()) failure += QStringLiteral("\n\n") + error;
    windowPrompt().message(text(3, "Information"), failure, UserPrompt::Icon::Error);
    return false;
}

bool TCdForm::SaveConnConfig() {
    if (pardova::SaveConnConfig(chosen())) return true;
    windowPrompt().message(text(3, "Information"), text(8, "The settings could not be written."),
                           UserPrompt::Icon::Error);
    return false;
}

void TCdForm::But_TestClick() {
    // After a good test the settings are saved, the dialog accepted and the program ended; a
    // failed save keeps the dialog open.
    if (!TryConnect()) return;
    windowPrompt().message(text(3, "Information"), text(2, "Database connect ok!"), UserPrompt::Icon::Information);
    windowPrompt().message(text(6, "Info"), text(5, "The software must be restart!"), UserPrompt::Icon::Information);
    if (!SaveConnConfig()) return;
    accept();
    if (endProgram) endProgram();
}

void TCdForm::But_SaveClick() {
    // Save tests first, so settings that do not connect are never written.
    if (!TryConnect()) return;
    if (!SaveConnConfig()) return;
    windowPrompt().message(text(3, "Information"), text(7, "Save ok!"), UserPrompt::Icon::Information);
}

void TCdForm::Button1Click() {
    // Without chooseFile nothing is chosen, and a cancelled dialog gives an empty name, so nothing
    // changes.
    const QString file = chooseFile ? chooseFile() : QString();
    if (file.isEmpty()) return;
    if (!QFileInfo(file).isFile()) {
        fileMissing();
        return;
    }
    // The memo receives the absolute path of the chosen file.
    ui->Memo_DbPath->setPlainText(QFileInfo(file).absoluteFilePath());
}

void TCdForm::Button4Click() {
    // Closing ends exec without accepting the dialog.
    close();
}

}  // namespace pardova
