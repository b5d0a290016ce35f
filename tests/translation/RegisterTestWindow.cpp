// The test window takes part in the completeness check like the program's windows.
#include "TestWindow.h"
#include "gui/base/WindowRegistry.h"

PARDOVA_CHECK_WINDOW("LanguageTest_Form", [] { return new pardova::test::TLanguageTest_Form; });
