/*
 * Signs messages and checks signatures with libsodium's Ed25519 calls. Each public function first
 * goes through StartSodium, and sizes of given keys and signatures are compared before libsodium,
 * which gets bare pointers, reads them. Failures come back as false or an empty string.
 */
#include "platform/signature.h"

#include <sodium.h>

namespace engine::platform {

namespace {

bool StartSodium() {
  // sodium_init gives 0 on the first start and 1 when it was started already, so only a negative
  // value is a failure. The static keeps that answer for later calls.
  static const bool started = sodium_init() >= 0;
  return started;
}

const unsigned char* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

bool VerifyDetachedSignature(std::string_view message, std::string_view signature, std::string_view publicKey) {
  static_assert(kSignaturePublicKeyBytes == crypto_sign_PUBLICKEYBYTES && kSignatureBytes == crypto_sign_BYTES &&
                kSignatureSecretKeyBytes == crypto_sign_SECRETKEYBYTES);
  if (!StartSodium() || signature.size() != kSignatureBytes || publicKey.size() != kSignaturePublicKeyBytes)
    return false;
  return crypto_sign_verify_detached(Bytes(signature), Bytes(message), message.size(), Bytes(publicKey)) == 0;
}

bool MakeSigningKeyPair(std::string& publicKey, std::string& secretKey) {
  if (!StartSodium()) return false;
  publicKey.assign(kSignaturePublicKeyBytes, '\0');
  secretKey.assign(kSignatureSecretKeyBytes, '\0');
  return crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                             reinterpret_cast<unsigned char*>(secretKey.data())) == 0;
}

std::string SignDetached(std::string_view message, std::string_view secretKey) {
  if (!StartSodium() || secretKey.size() != kSignatureSecretKeyBytes) return {};
  std::string signature(kSignatureBytes, '\0');
  if (crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, Bytes(message), message.size(),
                           Bytes(secretKey)) != 0)
    return {};
  return signature;
}

}  // namespace engine::platform
