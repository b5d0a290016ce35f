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
    App app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
