// The PMS link window takes part in the completeness check of the shipped texts, as it opens
// without a configured link.
#include "gui/base/WindowRegistry.h"
#include "gui/pms/PmsLinkForm.h"

PARDOVA_CHECK_WINDOW("PmsLink_Form", [] { return new pardova::TPmsLink_Form(nullptr); });
