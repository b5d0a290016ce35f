// The simulator panel takes part in the completeness check of the shipped texts (the lock
// database and the operator come from the main window's set-up).
#include "gui/base/WindowRegistry.h"
#include "gui/sim/SimPanel.h"

PARDOVA_CHECK_WINDOW("SimPanel_Form", [] { return new pardova::TSimPanel_Form; });
