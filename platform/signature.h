// Detached Ed25519 signatures (libsodium): files that the engine would run
// or trust after a download carry a signature by a public key the game
// keeps in its installed data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine::platform {

inline constexpr size_t kSignaturePublicKeyBytes = 32;
inline constexpr size_t kSignatureSecretKeyBytes = 64;
inline constexpr size_t kSignatureBytes = 64;

// True when signature (64 bytes) is publicKey's (32 bytes) Ed25519
// signature of message. Wrong sizes answer false.
bool VerifyDetachedSignature(std::string_view message, std::string_view signature, std::string_view publicKey);

// A new key pair (tools and tests). False when the library cannot start.
bool MakeSigningKeyPair(std::string& publicKey, std::string& secretKey);
// The signature of message by secretKey (64 bytes); empty on failure.
std::string SignDetached(std::string_view message, std::string_view secretKey);

}  // namespace engine::platform
