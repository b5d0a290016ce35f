/*
 * Two UserPrompt implementations without windows: one reports to standard error and declines every
 * question, and the other records each prompt in shown_ and answers from queues a test fills in
 * advance.
 */
#include "UserPrompt.h"

#include <cstdio>

namespace pardova {

void StderrUserPrompt::message(const QString &caption, const QString &text, Icon) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
}

bool StderrUserPrompt::okCancel(const QString &caption, const QString &text, Icon) {
    std::fprintf(stderr, "%s: %s -> Cancel\n", qPrintable(caption), qPrintable(text));
    return false;
}

std::optional<QString> StderrUserPrompt::input(const QString &caption, const QString &prompt, const QString &) {
    std::fprintf(stderr, "%s: %s -> Cancel\n", qPrintable(caption), qPrintable(prompt));
    return std::nullopt;
}

void ScriptedPrompt::message(const QString &caption, const QString &text, Icon icon) {
    shown_.push_back({Shown::Kind::Message, caption, text, icon});
}

bool ScriptedPrompt::okCancel(const QString &caption, const QString &text, Icon icon) {
    // The prompt is recorded before the queue is read, so it appears in shown() even when an empty
    // queue answers false.
    shown_.push_back({Shown::Kind::OkCancel, caption, text, icon});
    if (okCancel_.empty()) return false;
    bool ok = okCancel_.front();
    okCancel_.pop_front();
    return ok;
}

std::optional<QString> ScriptedPrompt::input(const QString &caption, const QString &prompt, const QString &) {
    shown_.push_back({Shown::Kind::Input, caption, prompt, Icon::None});
    if (input_.empty()) return std::nullopt;
    // A queued nullopt is used up like any other answer and cancels only this one input box.
    const bool given = input_.front().has_value();
    const QString text = given ? *input_.front() : QString();
    input_.pop_front();
    if (!given) return std::nullopt;
    return std::optional<QString>(text);
}

}  // namespace pardova
