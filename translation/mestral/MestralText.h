// Texts of the per-language message library Dll/<lang>/libMestral.so (export GetUnitStr).
#pragma once

#include <QString>

namespace pardova {

// "Dll/<lang>/libMestral.so", relative to the program folder.
QString mestralRelativePath(int languageId);

// Loads the library at libraryPath, asks GetUnitStr for text number and frees the library
// again: the library is loaded afresh for every text. A missing library or export gives the
// empty text.
QString GetUnitText(const QString &libraryPath, int number);

}  // namespace pardova
