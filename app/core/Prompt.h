// How logic without windows asks the operator something or tells them something.
//
// The program answers with message boxes; tests answer with scripted replies; the command-line
// tools print to standard error and answer questions with their default.
#pragma once

#include <QString>

namespace pardova {

class Prompt {
public:
    enum class Icon { None, Information, Warning, Error, Question };

    virtual ~Prompt() = default;
    virtual void message(const QString &caption, const QString &text, Icon icon) = 0;
    // True for OK/Yes.
    virtual bool question(const QString &caption, const QString &text) = 0;
};

// Prints messages to standard error; every question is answered with `answer`.
class StderrPrompt : public Prompt {
public:
    explicit StderrPrompt(bool answer = false) : answer_(answer) {}
    void message(const QString &caption, const QString &text, Icon icon) override;
    bool question(const QString &caption, const QString &text) override;

private:
    bool answer_;
};

}  // namespace pardova
