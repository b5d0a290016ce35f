/*
 * Gives each window its shared behaviour through a WindowSupport child object. It makes the window
 * delete itself on close, binds Esc to reject or close the window, and binds Ctrl+Alt+F12 to a
 * capture. The capture asks for a confirmation and an access code from the settings file, and then
 * saves the window's texts. initLanguage sets the component's language, the window's locale and
 * Qt's translations, and then loads the stored texts. Prompts go to the environment's UserPrompt
 * when one is set, and otherwise to one shared WidgetPrompt.
 */
#include "gui/base/BaseWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QShortcut>

#include "IniFile.h"
#include "UserPrompt.h"
#include "gui/base/Languages.h"
#include "gui/base/WidgetPrompt.h"

namespace pardova {

// The texts used unless a window sets its own, in the struct's field order: warning text, warning
// caption, prompt, prompt caption.
CaptureTexts defaultCaptureTexts() {
    return {QStringLiteral("文件不存在，请重新选择！"), QStringLiteral("提示"), QStringLiteral("请输入验证码:"),
            QStringLiteral("验证 ")};
}

QString captureAccessCode() {
    QString path = languageEnvironment().settingsPath;
    // When the environment gives no settings path, Pardova.ini beside the executable is read. It
    // is read anew on each call, so a changed code counts from the next capture.
    if (path.isEmpty()) path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Pardova.ini"));
    IniFile ini(QFile::encodeName(path).toStdString());
    return QString::fromStdString(ini.readString(kCaptureSection, kCaptureKey, kCaptureDefaultCode));
}

UserPrompt &windowPrompt() {
    if (UserPrompt *p = languageEnvironment().prompt) return *p;
    // Function-local static: one WidgetPrompt, built at first use and shared by every window that
    // has no environment prompt.
    static WidgetPrompt prompt;
    return prompt;
}

WindowSupport::WindowSupport(QWidget *window)
    : QObject(window), window_(window), language_(new TLanguage(window)), captureTexts_(defaultCaptureTexts) {
    setObjectName(QStringLiteral("qt_pardova_window_support"));
    window->setAttribute(Qt::WA_DeleteOnClose);

    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    esc->setObjectName(QStringLiteral("qt_pardova_escape"));
    connect(esc, &QShortcut::activated, this, [this] {
        // The flag is read at each press, so setEscapeCloses takes effect at any time. A dialog is
        // rejected, so exec() returns Rejected; other windows are closed.
        if (!escapeCloses_) return;
        if (auto *dialog = qobject_cast<QDialog *>(window_))
            dialog->reject();
        else
            window_->close();
    });
    auto *capture = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F12), window);
    capture->setObjectName(QStringLiteral("qt_pardova_capture"));
    connect(capture, &QShortcut::activated, this, &WindowSupport::startCapture);
}

// Each value replaces the first "%s" still left, from left to right. Spare values are dropped and
// spare "%s" stay: "Room %s on %s" with {"101"} gives "Room 101 on %s".
QString FillMessage(QString text, const QStringList &values) {
    for (const QString &v : values) {
        const qsizetype at = text.indexOf(QStringLiteral("%s"));
        if (at < 0) break;
        text.replace(at, 2, v);
    }
    return text;
}

// "&Room No.:" turns into "Room No.": "&R" loses its ampersand, the text is trimmed, trailing
// ASCII or full-width colons are chopped, and then the padding blanks go.
QString FieldTitle(QString labelText) {
    static const QRegularExpression mnemonic(QStringLiteral("&(.)"));
    static const QRegularExpression padding(QStringLiteral(
        "(?<=[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}])\\s+(?=[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}])"));
    labelText.replace(mnemonic, QStringLiteral("\\1"));
    labelText = labelText.trimmed();
    while (labelText.endsWith(u':') || labelText.endsWith(u'\uff1a'))
        labelText.chop(1);
    return labelText.remove(padding).trimmed();
}

void WindowSupport::initLanguage(LanguageLoad when) {
    language_->setLanguageID(currentLanguageId());
    // Dates, times and numbers in the operator's language, whatever the system's.
    window_->setLocale(LanguageLocale(language_->LanguageID()));
    // Qt's own texts (OK, Cancel, the file dialogs) in it too.
    UseQtTranslations(language_->LanguageID());
    // With WhenSettingsLoaded the stored texts load only once the settings were read; before that
    // the window keeps its built-in texts.
    if (when == LanguageLoad::Always || currentSettingsLoaded()) language_->LoadLanguage();
}

// Stops without a word at each step: capture disabled, Cancel, input cancelled or a wrong code.
// The texts are fetched at the key press.
void WindowSupport::startCapture() {
    if (!captureEnabled_) return;
    const CaptureTexts t = captureTexts_();
    UserPrompt &prompt = windowPrompt();
    if (!prompt.okCancel(t.warningCaption, t.warningText, UserPrompt::Icon::Warning)) return;
    std::optional<QString> code = prompt.input(t.promptCaption, t.prompt, QString());
    if (!code || *code != captureAccessCode()) return;
    language_->SaveLanguage(prompt);
}

// support_ is declared before Language1, so it is constructed first and Language1 can take its
// language().
BaseDialog::BaseDialog(QWidget *parent)
    : QDialog(parent), support_(new WindowSupport(this)), Language1(support_->language()) {}

BaseMainWindow::BaseMainWindow(QWidget *parent)
    : QMainWindow(parent), support_(new WindowSupport(this)), Language1(support_->language()) {
    // A main window is not closed by Esc.
    support_->setEscapeCloses(false);
}

}  // namespace pardova
