// What every window of the program shares: its translation component Language1, Esc to
// close, Ctrl+Alt+F12 for the hidden translation capture, and freeing itself when closed.
//
// A window derives from BaseDialog (or BaseMainWindow), builds its controls under their fixed
// names (setupUi sets the window's objectName, e.g. "GuestQuickIn_Form", and the controls',
// e.g. "Confirm_Bt": the stored texts are keyed on them), and then, first thing in its
// creation code, calls initLanguage():
//
//   TGuestLeave_Form::TGuestLeave_Form(QWidget *parent) : BaseDialog(parent), ui(new Ui::...) {
//       ui->setupUi(this);
//       initLanguage();                      // LanguageID, then the stored texts
//       ...
//       QMessageBox::information(this, dialogTitle(2), message(2));
//   }
//
// Windows are created with new and shown modally (exec()); they delete themselves on close.
// exec() frees such a window before it returns, so an opener that needs the window's results
// takes them as it closes (QDialog::finished), not after exec().
//
// The start-up tells the components where the language database is and which language the
// operator uses (setLanguageEnvironment, translation/Language.h).
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "Language.h"

namespace pardova {

class UserPrompt;

enum class LanguageLoad {
    WhenSettingsLoaded,  // the rule for nearly every window
    Always,              // windows created only after the settings were read (main, common doors, lift)
};

// The texts of the capture's two boxes.
struct CaptureTexts {
    QString warningText;
    QString warningCaption;
    QString prompt;
    QString promptCaption;
};
CaptureTexts defaultCaptureTexts();

// Settings key of the capture access code; its default is the code the system always had.
inline constexpr char kCaptureSection[] = "Translation";
inline constexpr char kCaptureKey[] = "CaptureCode";
inline constexpr char kCaptureDefaultCode[] = "zarpy";
QString captureAccessCode();

// A window's message with its "%s" filled in by the values, in their order.
QString FillMessage(QString text, const QStringList &values);
// A field's label as the field's name in a message: without its mnemonic, its colon and the blanks
// that only line up the characters of a Chinese label ("楼    层：" is "楼层").
QString FieldTitle(QString labelText);

// The prompt windows use: the environment's (tests) or message boxes.
UserPrompt &windowPrompt();

// The shared behaviour, attached to a window by composition.
class WindowSupport : public QObject {
    Q_OBJECT
public:
    explicit WindowSupport(QWidget *window);

    TLanguage *language() const { return language_; }
    void initLanguage(LanguageLoad when);
    void setCaptureEnabled(bool on) { captureEnabled_ = on; }
    bool captureEnabled() const { return captureEnabled_; }
    void setEscapeCloses(bool on) { escapeCloses_ = on; }
    void setCaptureTexts(std::function<CaptureTexts()> texts) { captureTexts_ = std::move(texts); }

    // Ctrl+Alt+F12: the warning box, the access code, then SaveLanguage.
    void startCapture();

private:
    QWidget *window_;
    TLanguage *language_;
    bool captureEnabled_ = true;
    bool escapeCloses_ = true;
    std::function<CaptureTexts()> captureTexts_;
};

class BaseDialog : public QDialog {
    Q_OBJECT
    WindowSupport *support_;

public:
    explicit BaseDialog(QWidget *parent = nullptr);

    TLanguage *const Language1;

protected:
    void initLanguage(LanguageLoad when = LanguageLoad::WhenSettingsLoaded) { support_->initLanguage(when); }
    QString message(int n) const { return Language1->GetMessageLine(n); }
    QString dialogTitle(int n) const { return Language1->GetDialogTitle(n); }
    // The welcome and About windows have no capture.
    void setCaptureEnabled(bool on) { support_->setCaptureEnabled(on); }
    // Two windows take the capture's texts from their message list (13 and 14).
    void setCaptureTexts(std::function<CaptureTexts()> texts) { support_->setCaptureTexts(std::move(texts)); }
    WindowSupport *support() const { return support_; }
};

class BaseMainWindow : public QMainWindow {
    Q_OBJECT
    WindowSupport *support_;

public:
    explicit BaseMainWindow(QWidget *parent = nullptr);

    TLanguage *const Language1;

protected:
    void initLanguage(LanguageLoad when = LanguageLoad::Always) { support_->initLanguage(when); }
    QString message(int n) const { return Language1->GetMessageLine(n); }
    QString dialogTitle(int n) const { return Language1->GetDialogTitle(n); }
    void setEscapeCloses(bool on) { support_->setEscapeCloses(on); }
    WindowSupport *support() const { return support_; }
};

}  // namespace pardova
