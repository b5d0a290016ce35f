// The windows' answer to UserPrompt: message boxes and an input box over the active window.
#pragma once

#include "UserPrompt.h"

namespace pardova {

class WidgetPrompt : public UserPrompt {
public:
    void message(const QString &caption, const QString &text, Icon icon) override;
    bool okCancel(const QString &caption, const QString &text, Icon icon) override;
    std::optional<QString> input(const QString &caption, const QString &prompt, const QString &text) override;
};

}  // namespace pardova
