#pragma once
// PBKDF2 with HMAC-SHA256 (RFC 8018), for the stand-in's stored passwords.
// The HMAC's inner and outer pad states are computed once per call, so each
// iteration costs two SHA-256 blocks; everything derived from the password
// is wiped before the call returns.
#include <string>
#include <string_view>

namespace fastloadsim {

// The derived key, keyLength bytes.
std::string pbkdf2Sha256(std::string_view password, std::string_view salt, int iterations,
                         int keyLength);

}  // namespace fastloadsim
