// Placeholder until the main window is built.
#include "core/MainWindow.h"

namespace pardova {

int RunMainWindow() {
    return 0;
}

}  // namespace pardova
