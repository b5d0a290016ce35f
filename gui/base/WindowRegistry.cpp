/*
 * Keeps two process-wide lists, one of windows and one of setup functions that take a string.
 * Callers append to them, and the lists read back in the order of addition.
 */
#include "gui/base/WindowRegistry.h"

namespace pardova {

namespace {

// Function-local statics are built at first use, so they exist whatever the order in which other
// files' statics call add.
std::vector<CheckedWindow> &windowList() {
    static std::vector<CheckedWindow> list;
    return list;
}

std::vector<std::function<void(const QString &)>> &setupList() {
    static std::vector<std::function<void(const QString &)>> list;
    return list;
}

}  // namespace

bool WindowRegistry::add(CheckedWindow window) {
    windowList().push_back(std::move(window));
    // Always true.
    return true;
}

bool WindowRegistry::addSetup(std::function<void(const QString &)> setup) {
    setupList().push_back(std::move(setup));
    return true;
}

const std::vector<CheckedWindow> &WindowRegistry::windows() {
    return windowList();
}
const std::vector<std::function<void(const QString &)>> &WindowRegistry::setups() {
    return setupList();
}

}  // namespace pardova
