#pragma once
// PBKDF2 with HMAC-SHA256 (RFC 8018), for the stand-in's stored passwords.
#include <QByteArray>

namespace fastloadsim {

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                        int keyLength);

}  // namespace fastloadsim
