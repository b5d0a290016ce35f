/*
 * Writes prompts to standard error, and a question's line also shows the fixed answer it returns.
 */
#include "core/Prompt.h"

#include <cstdio>

namespace pardova {

void StderrPrompt::message(const QString &caption, const QString &text, Icon) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
}

bool StderrPrompt::question(const QString &caption, const QString &text) {
    std::fprintf(stderr, "%s: %s -> %s\n", qPrintable(caption), qPrintable(text), answer_ ? "yes" : "no");
    return answer_;
}

}  // namespace pardova
