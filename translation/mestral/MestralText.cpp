/*
 * Builds the per-language path of the message library and reads one text from it through its
 * exported GetUnitStr.
 */
#include "MestralText.h"

#include <dlfcn.h>

#include <QFile>

namespace pardova {

QString mestralRelativePath(int languageId) {
    return QStringLiteral("Dll/%1/libMestral.so").arg(languageId);
}

QString GetUnitText(const QString &libraryPath, int number) {
    if (libraryPath.isEmpty()) return {};
    void *lib = ::dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) return {};
    using GetUnitStrFn = void (*)(int, unsigned char *);
    auto fn = reinterpret_cast<GetUnitStrFn>(::dlsym(lib, "GetUnitStr"));
    QString text;
    if (fn) {
        unsigned char buffer[256] = {};
        fn(number, buffer);
        // The zeroed buffer gives the empty text if GetUnitStr writes nothing, and the length byte
        // limits the read to 255 bytes.
        text = QString::fromUtf8(reinterpret_cast<const char *>(buffer + 1), buffer[0]);
    }
    ::dlclose(lib);
    return text;
}

}  // namespace pardova
