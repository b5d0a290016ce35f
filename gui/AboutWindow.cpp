/*
 * Builds the About dialog. It shows a picture from the program's pic folder, a fixed version text
 * and three sale-info lines read from the settings. OK accepts the dialog.
 */
#include "gui/AboutWindow.h"

#include <QFileInfo>
#include <QPixmap>

#include "app/core/ProgramHome.h"
#include "app/core/Settings.h"
#include "ui_AboutWindow.h"

namespace pardova {

TAboutForm::TAboutForm(QWidget *parent) : BaseDialog(parent), ui(std::make_unique<Ui::TAboutForm>()) {
    ui->setupUi(this);
    setCaptureEnabled(false);
    initLanguage();
    const QString picture = ProgramHome::readPath(QStringLiteral("pic/AboutImg.bmp"));
    // The BMP is preferred. The PNG is tried only when no BMP file exists.
    QPixmap image(QFileInfo::exists(picture) ? picture : ProgramHome::readPath(QStringLiteral("pic/AboutImg.png")));
    // If neither file loads, the window icon is drawn at 96×96 instead.
    if (image.isNull()) image = windowIcon().pixmap(96, 96);
    // The picture is scaled to fit 128×160 with its proportions kept. With no picture at all, the
    // label keeps what the form gave it.
    if (!image.isNull()) ui->Image1->setPixmap(image.scaled(128, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    ui->Version_Label->setText(QStringLiteral("V5.4"));
    // Sale info 1, 2 and 3 fill the company, telephone and web labels. The status bar of the main
    // window reads 1 and 3 the same way.
    ui->qt_company_value->setText(ReadSaleInfo(1));
    ui->qt_tel_value->setText(ReadSaleInfo(2));
    ui->qt_web_value->setText(ReadSaleInfo(3));
    connect(ui->OK_Bt, &QPushButton::clicked, this, &QDialog::accept);
}

TAboutForm::~TAboutForm() = default;

}  // namespace pardova
