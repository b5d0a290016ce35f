// The welcome window: a borderless picture shown at start-up until its timer fires (2 seconds),
// it is clicked, or Esc is pressed.
#pragma once

#include <QPixmap>
#include <memory>

#include "gui/base/BaseWindow.h"

class QTimer;

namespace Ui {
class TWelcomeForm;
}

namespace pardova {

class TWelcomeForm : public BaseDialog {
    Q_OBJECT

public:
    explicit TWelcomeForm(QWidget *parent = nullptr);
    ~TWelcomeForm() override;

    // Shown on the window when pic/welcome.bmp is not a bitmap.
    static QString notBitmapText();

    // The background taken from pic/welcome.bmp (null when there is none).
    const QPixmap &background() const { return background_; }
    // True when the file exists but is no bitmap: the window then shows notBitmapText().
    bool showsNotBitmapText() const { return notBitmap_; }

    QTimer *const Timer1;

    void FormCreate();
    void LoadBgImg();
    void FormClick();
    void Timer1Timer();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::unique_ptr<Ui::TWelcomeForm> ui;
    QPixmap background_;
    bool notBitmap_ = false;
};

}  // namespace pardova
