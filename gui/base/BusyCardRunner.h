// Card calls from the windows: the call runs on a worker thread while a modal busy indicator is
// shown, so the window is never frozen; for the caller it is still one blocking step.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/cards/CardService.h"

namespace pardova {

class BusyCardRunner : public CardRunner {
public:
    // text: what the indicator says ("Reading the card…"); parent: the window it covers.
    explicit BusyCardRunner(QWidget *parent, QString text = QString());
    int16_t run(const std::function<int16_t()> &call) override;

private:
    QPointer<QWidget> parent_;
    QString text_;
};

}  // namespace pardova
