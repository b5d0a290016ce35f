// The program's answer to the logic's questions: message boxes.
#pragma once

#include "core/Prompt.h"

namespace pardova {

class GuiPrompt : public Prompt {
public:
    void message(const QString &caption, const QString &text, Icon icon) override;
    bool question(const QString &caption, const QString &text) override;
};

}  // namespace pardova
