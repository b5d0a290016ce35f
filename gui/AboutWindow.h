// The About window: product line, version and the seller's contact data.
#pragma once

#include <memory>

#include "gui/base/BaseWindow.h"

namespace Ui {
class TAboutForm;
}

namespace pardova {

class TAboutForm : public BaseDialog {
    Q_OBJECT

public:
    explicit TAboutForm(QWidget *parent = nullptr);
    ~TAboutForm() override;

private:
    std::unique_ptr<Ui::TAboutForm> ui;
};

}  // namespace pardova
