// The database connection dialog: the SQLite file or the PostgreSQL server (host[:port], login,
// password) of the lock database. Test and save try the choice on a connection of their own, so
// the program's shared connection stays as it is whatever the outcome; the choice is written to
// the settings file (the password to its owner-only file) only after it connected. A successful
// test ends the program, which takes the new settings at its next start.
#pragma once

#include <functional>
#include <memory>

#include "app/core/Database.h"
#include "gui/base/BaseWindow.h"

namespace Ui {
class TCdForm;
}

namespace pardova {

class TCdForm : public BaseDialog {
    Q_OBJECT
public:
    explicit TCdForm(QWidget *parent = nullptr);
    ~TCdForm() override;

    void FormCreate();
    void FormShow();
    void But_TestClick();
    void But_SaveClick();
    void Button1Click();
    void Button4Click();

    // How the program ends after a successful test; tests put their own observer here.
    std::function<void()> endProgram;
    // The file chosen in the browse dialog (empty: none); tests answer it themselves.
    std::function<QString()> chooseFile;

private:
    // Message 9: the chosen database is not a lock database; %s: why.
    enum Message { MsgNotALockDb = 9 };
    void LoadConnConfig();
    bool SaveConnConfig();
    bool TryConnect();
    DbConnectionSettings chosen() const;
    QString text(int n, const char *builtIn) const;
    void fileMissing();

    std::unique_ptr<Ui::TCdForm> ui;
    DbConnectionSettings loaded_;
};

}  // namespace pardova
