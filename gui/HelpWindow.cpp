/*
 * Shows the operator's guide, a local HTML file, in a text browser inside a modal dialog.
 * ShowHelpWindow picks the file by the current language ID and does nothing when that language has
 * no guide.
 */
#include "gui/HelpWindow.h"

#include <QFileInfo>
#include <QPushButton>
#include <QUrl>

#include "app/core/ProgramHome.h"
#include "app/core/Settings.h"
#include "ui_HelpWindow.h"

namespace pardova {

THelp_Form::THelp_Form(const QString &file, QWidget *parent)
    : BaseDialog(parent), ui(std::make_unique<Ui::THelp_Form>()) {
    ui->setupUi(this);
    initLanguage();
    // The search path is the guide's own folder, so relative pictures and links in the HTML
    // resolve beside the file.
    ui->Help_Browser->setSearchPaths({QFileInfo(file).absolutePath()});
    // The source is set after the search path, so the first page already finds its pictures.
    ui->Help_Browser->setSource(QUrl::fromLocalFile(file));
    connect(ui->Close_Bt, &QPushButton::clicked, this, &THelp_Form::close);
}

THelp_Form::~THelp_Form() = default;

void ShowHelpWindow(QWidget *parent) {
    const QString file = ProgramHome::readPath(QStringLiteral("Doc/") + QString::number(LockSystemInfo.LanguageID) +
                                               QStringLiteral("/SManual.html"));
    if (!QFileInfo::exists(file)) return;  // no guide in this language
    // A new dialog is made on each call. It is owned by parent, so it goes away with the parent.
    auto *window = new THelp_Form(file, parent);
    window->exec();
}

}  // namespace pardova
