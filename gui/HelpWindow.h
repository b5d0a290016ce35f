// The operator's guide in a window of the program: it needs no browser on the desk.
#pragma once

#include <QString>
#include <memory>

#include "gui/base/BaseWindow.h"

namespace Ui {
class THelp_Form;
}

namespace pardova {

class THelp_Form : public BaseDialog {
    Q_OBJECT

public:
    // file: the guide's HTML file (its pictures and links are found beside it).
    explicit THelp_Form(const QString &file, QWidget *parent = nullptr);
    ~THelp_Form() override;

private:
    std::unique_ptr<Ui::THelp_Form> ui;
};

// The guide of the operator's language (Doc/<language>/SManual.html); nothing happens when there
// is none in that language.
void ShowHelpWindow(QWidget *parent);

}  // namespace pardova
