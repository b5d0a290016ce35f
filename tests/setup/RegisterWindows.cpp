// The first-start wizard takes part in the completeness check of the shipped texts. It opens
// before any lock database exists, and so needs none.
#include "gui/base/WindowRegistry.h"
#include "gui/setup/SetupWizardForm.h"

PARDOVA_CHECK_WINDOW("SetupWizard_Form", [] { return new pardova::TSetupWizard_Form; });
