// The simulated encoder's panel: the virtual cards of the store, new blank cards of this
// system's technology (Mifare ones as from the factory or prepared with the hotel's key), placing
// a card on the encoder and taking it off, and what a card carries.
// The work is done by SimCardDesk (app/core/SimCards.h); this window shows it.
#pragma once

#include <memory>

#include "app/sim/SimCards.h"
#include "gui/base/BaseWindow.h"

namespace Ui {
class TSimPanel_Form;
}

namespace pardova {

class CardRunner;

class TSimPanel_Form : public BaseDialog {
    Q_OBJECT

public:
    explicit TSimPanel_Form(QWidget *parent = nullptr);
    ~TSimPanel_Form() override;

    const SimCardDesk &desk() const { return desk_; }
    // Card calls go through this runner (the busy indicator by default; tests run them directly).
    void setCardRunner(CardRunner *runner) { runner_ = runner; }

    void RefreshCards();
    void NewCard_BtClick();
    void Place_BtClick();
    void Remove_BtClick();
    void Read_BtClick();
    void ShowCard(const QString &id);

private:
    QString selectedCard() const;

    std::unique_ptr<Ui::TSimPanel_Form> ui;
    SimCardDesk desk_;
    CardRunner *runner_ = nullptr;
};

}  // namespace pardova
