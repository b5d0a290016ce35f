#include <QApplication>

#include "core/ProgramHome.h"

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QStringList args = QApplication::arguments();
    pardova::ProgramHome::initialise(args);
    return 0;
}
