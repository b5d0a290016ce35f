/*
 * Hashes and checks operator passwords with libsodium's crypto_pwhash string format, initialising
 * the library once before either call.
 */
#include "app/core/Password.h"

#include <sodium.h>

#include <stdexcept>

namespace pardova {

namespace {
void ensureSodium() {
    // Set on the first call only; sodium_init returning 1 (already done) also counts as ready.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium cannot be initialised");
}
}  // namespace

QString HashPassword(const QString &password) {
    ensureSodium();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        return {};
    }
    return QString::fromLatin1(out);
}

bool VerifyPassword(const QString &password, const QString &stored) {
    ensureSodium();
    const QByteArray hash = stored.toLatin1();
    // An empty stored text, or one too long for the hash buffer with its terminator, is rejected
    // before verifying.
    if (hash.isEmpty() || hash.size() >= static_cast<qsizetype>(crypto_pwhash_STRBYTES)) return false;
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(), static_cast<unsigned long long>(utf8.size())) ==
           0;
}

}  // namespace pardova
