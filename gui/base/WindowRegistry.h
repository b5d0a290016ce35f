// The windows that the completeness check of the shipped texts goes through.
//
// A window's test code registers it in a source file given to pardova_add_window_check():
//
//   PARDOVA_CHECK_WINDOW("GuestLeave_Form", [] { return new TGuestLeave_Form; });
//
// The check creates every registered window in English (1033) and in Simplified Chinese
// (2052) in a temporary program folder whose language database is built from the shipped
// seed files, and looks at every caption, title, column title, list item and tool tip.
// Windows that need more than that folder (a lock database, settings) register a set-up
// step, which runs once for each folder before any window is created:
//
//   PARDOVA_CHECK_SETUP([](const QString &home) { ... });
#pragma once

#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace pardova {

struct CheckedWindow {
    QString formName;
    std::function<QWidget *()> create;
};

class WindowRegistry {
public:
    static bool add(CheckedWindow window);
    static bool addSetup(std::function<void(const QString &home)> setup);
    static const std::vector<CheckedWindow> &windows();
    static const std::vector<std::function<void(const QString &)>> &setups();
};

}  // namespace pardova

#define PARDOVA_CHECK_CONCAT2(a, b) a##b
#define PARDOVA_CHECK_CONCAT(a, b) PARDOVA_CHECK_CONCAT2(a, b)
#define PARDOVA_CHECK_WINDOW(formName, factory)                                                \
    static const bool PARDOVA_CHECK_CONCAT(pardovaCheckedWindow_, __LINE__) [[maybe_unused]] = \
        ::pardova::WindowRegistry::add({QString::fromUtf8(formName), factory})
#define PARDOVA_CHECK_SETUP(setup)                                                          \
    static const bool PARDOVA_CHECK_CONCAT(pardovaCheckSetup_, __LINE__) [[maybe_unused]] = \
        ::pardova::WindowRegistry::addSetup(setup)
