// Operator passwords: stored as Argon2id hashes, compared exactly (letter case counts).
#pragma once

#include <QString>

namespace pardova {

// The hash text to store in operator.pass; empty when hashing failed (out of memory).
QString HashPassword(const QString &password);
// True when `password` matches `stored`, a hash made by HashPassword.
bool VerifyPassword(const QString &password, const QString &stored);

}  // namespace pardova
