// main() of the tests that need Qt's application object: a QApplication for window tests
// (PARDOVA_TEST_GUI defined), a QCoreApplication otherwise.
#include <gtest/gtest.h>

#ifdef PARDOVA_TEST_GUI
#include <QApplication>
using App = QApplication;
#else
#include <QCoreApplication>
using App = QCoreApplication;
#endif

int main(int argc, char **argv) {
#ifdef PARDOVA_TEST_GUI
    // Listing the tests at build time happens without a display: draw offscreen then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#endif
    App app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
