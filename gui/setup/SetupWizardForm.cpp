/*
 * Runs the first-start wizard as one dialog with a page per step. The choices stay in the widgets
 * until choices() lays them over the defaults. Next validates the database and hotel steps before
 * moving on. Finish hands everything to ApplyFirstStart and maps each result to a message and,
 * where useful, to the step that must change. A language change reloads the texts and redraws what
 * the wizard writes itself, including the encoder list found on first reaching the encoder step.
 * RunSetupWizard picks the starting language before the wizard is built.
 */
#include "gui/setup/SetupWizardForm.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "UserPrompt.h"
#include "app/core/ProgramHome.h"
#include "app/core/Settings.h"
#include "gui/base/FileChooser.h"
#include "gui/base/Languages.h"
#include "ui_SetupWizardForm.h"

namespace pardova {

namespace {
// These are the database radio group's item indices; choices() stores them as ConnType 1 for the
// server and 0 otherwise.
constexpr int EmbeddedDatabase = 0;
constexpr int ServerDatabase = 1;

// A language by its own name: "中文 (中国)", "American English (United States)".
QString nativeName(int languageId) {
    const QLocale locale = LanguageLocale(languageId);
    return locale.nativeLanguageName() + QStringLiteral(" (") + locale.nativeTerritoryName() + u')';
}
}  // namespace

TSetupWizard_Form::TSetupWizard_Form(QWidget *parent)
    : BaseDialog(parent), ui(std::make_unique<Ui::TSetupWizard_Form>()) {
    ui->setupUi(this);
    // The defaults are taken first because both the widgets below and choices() start from them.
    defaults_ = DefaultFirstStartChoices();
    initLanguage(LanguageLoad::Always);
    QFont heading = ui->Step_Label->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.2);
    ui->Step_Label->setFont(heading);
    // Each language the program has texts for is listed under its own name, with its numeric id as
    // item data.
    for (const QString &id : Language1->GetLanguageList())
        ui->Language_CB->addItem(nativeName(id.toInt()), id.toInt());
    // findData gives -1 when the current language is not listed, and max then selects the first
    // entry.
    ui->Language_CB->setCurrentIndex(std::max(0, ui->Language_CB->findData(LockSystemInfo.LanguageID)));

    // Only ConnType 1 selects the server; any other value selects the embedded file.
    ui->DbKind_RG->setItemIndex(defaults_.database.ConnType == 1 ? ServerDatabase : EmbeddedDatabase);
    ui->DbPath_Edit->setText(defaults_.database.DbPath);
    ui->ServerName_Edit->setText(defaults_.database.ServerName);
    ui->UserName_Edit->setText(defaults_.database.UserName);
    ui->LockType_RG->setItemIndex(defaults_.lockType);
    ui->HotelName_Edit->setText(defaults_.hotelName);
    ui->HotelCode_Edit->setText(defaults_.hotelCode);
    // This is called directly, so the enabled fields match the default kind. The connections are
    // made afterwards, so filling the widgets above fires none of the handlers.
    DbKind_RGClick();

    connect(ui->Language_CB, &QComboBox::currentIndexChanged, this, &TSetupWizard_Form::Language_CBChange);
    connect(ui->DbKind_RG, &RadioGroup::itemIndexChanged, this, &TSetupWizard_Form::DbKind_RGClick);
    connect(ui->Browse_Bt, &QPushButton::clicked, this, &TSetupWizard_Form::Browse_BtClick);
    connect(ui->Test_Bt, &QPushButton::clicked, this, &TSetupWizard_Form::Test_BtClick);
    connect(ui->Search_Bt, &QPushButton::clicked, this, &TSetupWizard_Form::Search_BtClick);
    connect(ui->Back_Bt, &QPushButton::clicked, this, &TSetupWizard_Form::Back_BtClick);
    connect(ui->Next_Bt, &QPushButton::clicked, this, &TSetupWizard_Form::Next_BtClick);
    connect(ui->Finish_Bt, &QPushButton::clicked, this, &TSetupWizard_Form::Finish_BtClick);
    connect(ui->Cancel_Bt, &QPushButton::clicked, this, &TSetupWizard_Form::reject);
    // Any edit of the server's data asks for a new test.
    for (QLineEdit *edit : {ui->ServerName_Edit, ui->UserName_Edit, ui->ServerPassword_Edit})
        connect(edit, &QLineEdit::textEdited, ui->TestState_Label, &QLabel::clear);
    showStep(LanguageStep);
}

TSetupWizard_Form::~TSetupWizard_Form() = default;

int TSetupWizard_Form::step() const {
    return ui->Pages->currentIndex();
}

// The heading is one-based: EncoderStep (2) reads as step 3 of 5, with title message 3.
void TSetupWizard_Form::showStep(int step) {
    ui->Pages->setCurrentIndex(step);
    ui->Step_Label->setText(FillMessage(
        message(MsgStep), {QString::number(step + 1), QString::number(StepCount), message(MsgFirstStepTitle + step)}));
    ui->Back_Bt->setEnabled(step > LanguageStep);
    ui->Next_Bt->setVisible(step < PasswordStep);
    ui->Finish_Bt->setVisible(step == PasswordStep);
    (step == PasswordStep ? ui->Finish_Bt : ui->Next_Bt)->setDefault(true);
    // Encoders are searched only the first time this step is reached; Search repeats the search on
    // request.
    if (step == EncoderStep && !encodersListed_) listEncoders();
    // The note depends on the last database test: whether the database was found already in use.
    if (step == PasswordStep)
        ui->PasswordNote_Label->setText(message(databaseInUse_ ? MsgDatabaseInUse : MsgNewDatabase));
}

// The texts the wizard fills in itself, in the language now chosen.
void TSetupWizard_Form::retranslate() {
    // The encoder texts are rebuilt from found_ without a new search. The test result is cleared
    // rather than translated, and showStep rewrites the heading and the password note.
    if (encodersListed_) showEncoders();
    ui->TestState_Label->clear();
    showStep(step());
}

void TSetupWizard_Form::Language_CBChange() {
    const int id = ui->Language_CB->currentData().toInt();
    // An id of zero or below, or the language already in use, is ignored, so reselecting does not
    // reload the texts.
    if (id <= 0 || id == LockSystemInfo.LanguageID) return;
    LockSystemInfo.LanguageID = id;
    initLanguage(LanguageLoad::Always);
    retranslate();
}

void TSetupWizard_Form::DbKind_RGClick() {
    // Only the fields of the chosen kind can be edited, and any kind change drops the old test
    // result.
    const bool server = ui->DbKind_RG->itemIndex() == ServerDatabase;
    for (QWidget *w : {static_cast<QWidget *>(ui->DbPath_Label), static_cast<QWidget *>(ui->DbPath_Edit),
                       static_cast<QWidget *>(ui->Browse_Bt)})
        w->setEnabled(!server);
    for (QWidget *w :
         {static_cast<QWidget *>(ui->ServerName_Label), static_cast<QWidget *>(ui->ServerName_Edit),
          static_cast<QWidget *>(ui->UserName_Label), static_cast<QWidget *>(ui->UserName_Edit),
          static_cast<QWidget *>(ui->ServerPassword_Label), static_cast<QWidget *>(ui->ServerPassword_Edit)})
        w->setEnabled(server);
    ui->TestState_Label->clear();
}

void TSetupWizard_Form::Browse_BtClick() {
    // The chooser starts at the file EmbeddedDbFile derives from the typed path. A cancelled
    // choice returns empty and leaves the field as it was.
    const QString file =
        fileChooser()(this, true, message(MsgChooseFile), EmbeddedDbFile(ui->DbPath_Edit->text().trimmed()),
                      QStringLiteral("SQLite (*.db);;* (*)"));
    if (!file.isEmpty()) ui->DbPath_Edit->setText(file);
}

FirstStartChoices TSetupWizard_Form::choices() const {
    // Starting from defaults_ keeps every value that has no widget at its default.
    FirstStartChoices c = defaults_;
    c.languageId = LockSystemInfo.LanguageID;
    c.database.ConnType = ui->DbKind_RG->itemIndex() == ServerDatabase ? 1 : 0;
    c.database.DbPath = ui->DbPath_Edit->text().trimmed();
    c.database.ServerName = ui->ServerName_Edit->text().trimmed();
    c.database.UserName = ui->UserName_Edit->text().trimmed();
    // The passwords and the hotel name are taken as typed; the path, server, user and hotel code
    // are trimmed.
    c.database.Password = ui->ServerPassword_Edit->text();
    c.lockType = ui->LockType_RG->itemIndex();
    const int row = ui->Encoder_List->currentRow();
    // With no current row, or a row outside found_ (nothing searched yet, so the list is empty),
    // the encoder is a default EncoderChoice.
    c.encoder = row >= 0 && row < found_.choices.size() ? found_.choices[row] : EncoderChoice{};
    c.hotelName = ui->HotelName_Edit->text();
    c.hotelCode = ui->HotelCode_Edit->text().trimmed();
    c.systemPassword = ui->SystemPassword_Edit->text();
    c.repeatedPassword = ui->RepeatPassword_Edit->text();
    return c;
}

void TSetupWizard_Form::refuse(int msg, QWidget *focus, const QStringList &values) {
    windowPrompt().message(message(MsgCaption), FillMessage(message(msg), values), UserPrompt::Icon::Error);
    if (focus) focus->setFocus();
}

bool TSetupWizard_Form::testDatabase(bool quietWhenConnected) {
    const DbConnectionSettings settings = choices().database;
    // An embedded database must have a path before any probe. A server is probed even when its
    // fields are empty.
    if (settings.ConnType == 0 && settings.DbPath.isEmpty()) {
        refuse(MsgNoDbPath, ui->DbPath_Edit);
        return false;
    }
    // The wait cursor is restored right after the probe, before any message box opens.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const DatabaseProbe probe = ProbeDatabase(settings);
    QGuiApplication::restoreOverrideCursor();
    // This is kept for the password step's note, whatever the result.
    databaseInUse_ = probe.inUse;
    // On failure, focus goes to the server name for a server and to the path otherwise.
    QWidget *field = settings.ConnType == 1 ? ui->ServerName_Edit : ui->DbPath_Edit;
    switch (probe.result) {
        case TryConnectResult::Connected:
            ui->TestState_Label->setText(message(settings.ConnType == 1 ? MsgConnected : MsgExistingFile));
            // From Next (quiet), a working server only updates the label, while Test also confirms
            // it in a box. An existing embedded file is never confirmed in a box.
            if (!quietWhenConnected && settings.ConnType == 1)
                windowPrompt().message(message(MsgCaption), message(MsgConnected), UserPrompt::Icon::Information);
            return true;
        case TryConnectResult::FileMissing:
            // A new embedded database: the start creates it.
            ui->TestState_Label->setText(message(MsgNewFile));
            return true;
        case TryConnectResult::NotALockDb:
            ui->TestState_Label->setText(FillMessage(message(MsgNotALockDb), {probe.error}));
            refuse(MsgNotALockDb, field, {probe.error});
            return false;
        // Failed and BadKind leave the switch and share the not-connected message below.
        case TryConnectResult::Failed:
        case TryConnectResult::BadKind:
            break;
    }
    ui->TestState_Label->setText(FillMessage(message(MsgNotConnected), {probe.error}));
    refuse(MsgNotConnected, field, {probe.error});
    return false;
}

void TSetupWizard_Form::Test_BtClick() {
    testDatabase(false);
}

void TSetupWizard_Form::listEncoders() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The current choice is read before found_ is replaced, because choices() looks the row up in
    // the old list.
    const EncoderChoice chosen = choices().encoder;
    found_ = FindEncoders();
    QGuiApplication::restoreOverrideCursor();
    encodersListed_ = true;
    showEncoders();
    // The choice made stays chosen; the simulated encoder is the first choice.
    const qsizetype again = found_.choices.indexOf(chosen);
    // When the earlier choice is not in the new list, row 0 is selected.
    ui->Encoder_List->setCurrentRow(again >= 0 ? static_cast<int>(again) : 0);
}

void TSetupWizard_Form::showEncoders() {
    // The row is kept across the clear, so a language change keeps the selection.
    const int current = ui->Encoder_List->currentRow();
    QStringList texts;
    int readers = 0, ports = 0;
    for (const EncoderChoice &e : found_.choices) {
        switch (e.kind) {
            case EncoderChoice::Kind::Simulated:
                texts << message(MsgSimulated);
                break;
            case EncoderChoice::Kind::Pcsc:
                texts << (e.name.isEmpty() ? message(MsgAnyPcscReader) : FillMessage(message(MsgPcscReader), {e.name}));
                // Only named readers are counted, not the any-reader entry. A list of simulated,
                // any reader, two named readers and one serial port reports 2 readers and 1 port.
                readers += e.name.isEmpty() ? 0 : 1;
                break;
            case EncoderChoice::Kind::Serial:
                texts << FillMessage(message(MsgSerialPort),
                                     {e.detail.isEmpty() ? e.name : e.name + QStringLiteral(" – ") + e.detail});
                ++ports;
                break;
        }
    }
    ui->Encoder_List->clear();
    ui->Encoder_List->addItems(texts);
    ui->Encoder_List->setCurrentRow(current);
    QString state = FillMessage(message(MsgFound), {QString::number(readers), QString::number(ports)});
    // The note is added when PC/SC reported no service.
    if (found_.pcscState == PcscReaders::State::NoService) state += u' ' + message(MsgNoPcscService);
    ui->EncoderState_Label->setText(state);
}

void TSetupWizard_Form::Search_BtClick() {
    listEncoders();
}

bool TSetupWizard_Form::checkHotel() {
    const FirstStartChoices c = choices();
    // An empty hotel name passes, and a non-empty one must fit a settings value; the message names
    // the limit. The code is checked even when it is empty.
    if (!c.hotelName.isEmpty() && !FitsSettingsValue(c.hotelName)) {
        refuse(MsgBadHotelName, ui->HotelName_Edit, {QString::number(MaxSettingsValueLength)});
        return false;
    }
    if (!IsHotelCode(c.hotelCode)) {
        refuse(MsgBadHotelCode, ui->HotelCode_Edit);
        return false;
    }
    return true;
}

void TSetupWizard_Form::Back_BtClick() {
    if (step() > LanguageStep) showStep(step() - 1);
}

void TSetupWizard_Form::Next_BtClick() {
    switch (step()) {
        case DatabaseStep:
            // Only a quiet, successful test lets the database step go on, so an unreachable server
            // or a missing path keeps the wizard here.
            if (!testDatabase(true)) return;
            break;
        case HotelStep:
            if (!checkHotel()) return;
            break;
        default:
            break;
    }
    if (step() < PasswordStep) showStep(step() + 1);
}

void TSetupWizard_Form::Finish_BtClick() {
    QString error;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // ApplyFirstStart checks and stores everything; error receives a reason for the failures that
    // have one.
    const FirstStartResult result = ApplyFirstStart(choices(), windowPrompt(), &error);
    QGuiApplication::restoreOverrideCursor();
    switch (result) {
        case FirstStartResult::Done:
            accept();
            return;
        case FirstStartResult::PasswordKept:
            windowPrompt().message(message(MsgCaption), message(MsgPasswordKept), UserPrompt::Icon::Information);
            accept();
            return;
        // Failures that belong to an earlier step return to that step before the message, so the
        // focused field is on screen.
        case FirstStartResult::BadHotelName:
            showStep(HotelStep);
            refuse(MsgBadHotelName, ui->HotelName_Edit, {QString::number(MaxSettingsValueLength)});
            return;
        case FirstStartResult::BadHotelCode:
            showStep(HotelStep);
            refuse(MsgBadHotelCode, ui->HotelCode_Edit);
            return;
        // The password failures stay on this step and focus the field to retype.
        case FirstStartResult::PasswordEmpty:
            refuse(MsgPasswordEmpty, ui->SystemPassword_Edit);
            return;
        case FirstStartResult::PasswordMismatch:
            refuse(MsgPasswordMismatch, ui->RepeatPassword_Edit);
            return;
        case FirstStartResult::PasswordIsSeed:
            refuse(MsgPasswordIsSeed, ui->SystemPassword_Edit);
            return;
        case FirstStartResult::BadEncoder:
            showStep(EncoderStep);
            refuse(MsgBadEncoder, ui->Encoder_List);
            return;
        case FirstStartResult::WriteFailed:
            // The message names the settings file that could not be written.
            refuse(MsgWriteFailed, nullptr, {ProgramHome::settingsPath()});
            return;
        case FirstStartResult::DatabaseFailed:
            // The reason was told while the database was prepared, unless it came back here.
            showStep(DatabaseStep);
            if (!error.isEmpty()) refuse(MsgDatabaseFailed, nullptr, {error});
            return;
        case FirstStartResult::PasswordFailed:
            // The settings and the database are in place: the logon asks for the password again.
            refuse(MsgPasswordFailed, nullptr, {error});
            accept();
            return;
    }
}

bool RunSetupWizard() {
    // The wizard speaks the system's language when the program has its texts.
    TLanguage languages(nullptr);
    const int language = SystemLanguageId();
    // The system language is used only when the program has texts for its id; otherwise the fixed
    // id 1033 is used.
    LockSystemInfo.LanguageID = languages.GetLanguageList().contains(QString::number(language)) ? language : 1033;
    auto *wizard = new TSetupWizard_Form;
    // Only an accepted wizard, after Finish's Done, PasswordKept or PasswordFailed, counts as
    // stored.
    return wizard->exec() == QDialog::Accepted;
}

}  // namespace pardova
