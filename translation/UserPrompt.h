// How code without windows tells the operator something or asks a question.
//
// Windows answer with message boxes and an input box (gui/base); tests answer with scripted
// replies (ScriptedPrompt below); tools print to standard error.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

namespace pardova {

class UserPrompt {
public:
    enum class Icon { None, Information, Warning, Error, Question };

    virtual ~UserPrompt() = default;
    // A message box with one OK button.
    virtual void message(const QString &caption, const QString &text, Icon icon) = 0;
    // A message box with OK and Cancel; true for OK.
    virtual bool okCancel(const QString &caption, const QString &text, Icon icon) = 0;
    // An input box; nothing when the operator cancels.
    virtual std::optional<QString> input(const QString &caption, const QString &prompt, const QString &text) = 0;
};

// Prints to standard error; questions are answered with Cancel, input boxes are cancelled.
class StderrUserPrompt : public UserPrompt {
public:
    void message(const QString &caption, const QString &text, Icon icon) override;
    bool okCancel(const QString &caption, const QString &text, Icon icon) override;
    std::optional<QString> input(const QString &caption, const QString &prompt, const QString &text) override;
};

// Records everything shown and answers from queues filled beforehand. An empty queue answers
// Cancel. Tests of windows and of window-less code share it.
class ScriptedPrompt : public UserPrompt {
public:
    struct Shown {
        enum class Kind { Message, OkCancel, Input } kind;
        QString caption;
        QString text;  // the prompt of an input box
        Icon icon;
    };

    void answerOkCancel(bool ok) { okCancel_.push_back(ok); }
    void answerInput(std::optional<QString> text) { input_.push_back(std::move(text)); }

    const std::vector<Shown> &shown() const { return shown_; }
    void clear() { shown_.clear(); }

    void message(const QString &caption, const QString &text, Icon icon) override;
    bool okCancel(const QString &caption, const QString &text, Icon icon) override;
    std::optional<QString> input(const QString &caption, const QString &prompt, const QString &text) override;

private:
    std::vector<Shown> shown_;
    std::deque<bool> okCancel_;
    std::deque<std::optional<QString>> input_;
};

}  // namespace pardova
