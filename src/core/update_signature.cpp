/*
 * Signs and verifies update files with libsodium's multi-part Ed25519 API, so a file is hashed in
 * 1 MiB chunks instead of being loaded whole. hashFile feeds a file into a crypto_sign_state,
 * which signFile finishes with a secret key and verifyFile checks with a public key. Each function
 * that uses libsodium first checks that it has started.
 */
#include "core/update_signature.h"

#include <QFile>
#include <cctype>
#include <sodium.h>

namespace UpdateSignature {
namespace {
constexpr qint64 kChunk = 1 << 20;

// sodium_init gives 0 on the first start and 1 when already started, and both are fine; only -1 is
// a failure, and calling it more than once is allowed.
bool ready() { return sodium_init() >= 0; }

// Feeds the whole file into `state`; false with the reason when it cannot.
bool hashFile(const QString &path, crypto_sign_state &state, QString *error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    return false;
  }
  QByteArray buffer(kChunk, Qt::Uninitialized);
  while (true) {
    const qint64 read = file.read(buffer.data(), kChunk);
    if (read < 0) {
      if (error) *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
      return false;
    }
    // A zero-byte read marks the end of the file, so an empty file still completes with nothing
    // fed into the state.
    if (read == 0) return true;
    crypto_sign_update(&state, reinterpret_cast<const unsigned char *>(buffer.constData()),
                       static_cast<unsigned long long>(read));
  }
}
}  // namespace

KeyPair generateKeyPair() {
  KeyPair keys;
  // When libsodium cannot start, both keys come back empty.
  if (!ready()) return keys;
  keys.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
  keys.secretKey.resize(crypto_sign_SECRETKEYBYTES);
  crypto_sign_keypair(reinterpret_cast<unsigned char *>(keys.publicKey.data()),
                      reinterpret_cast<unsigned char *>(keys.secretKey.data()));
  return keys;
}

std::optional<QByteArray> signFile(const QString &path, const QByteArray &secretKey,
                                   QString *error) {
  static_assert(secretKeyBytes == crypto_sign_SECRETKEYBYTES);
  // The size check matters because crypto_sign_final_create reads crypto_sign_SECRETKEYBYTES bytes
  // from the key pointer.
  if (!ready() || secretKey.size() != crypto_sign_SECRETKEYBYTES) {
    if (error) *error = QStringLiteral("not an Ed25519 secret key");
    return std::nullopt;
  }
  crypto_sign_state state;
  crypto_sign_init(&state);
  if (!hashFile(path, state, error)) return std::nullopt;
  // The buffer is sized to crypto_sign_BYTES beforehand, because the call writes into it and no
  // length is asked back (nullptr).
  QByteArray signature(crypto_sign_BYTES, '\0');
  crypto_sign_final_create(&state, reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                           reinterpret_cast<const unsigned char *>(secretKey.constData()));
  return signature;
}

std::optional<QByteArray> publicKeyFromHex(const QString &hex) {
  static_assert(publicKeyBytes == crypto_sign_PUBLICKEYBYTES);
  // Exactly two hex digits per key byte, 64 for a 32-byte key. The digit check below matters
  // because QByteArray::fromHex would skip bad characters and give a shorter key.
  if (hex.size() != 2 * crypto_sign_PUBLICKEYBYTES) return std::nullopt;
  const QByteArray latin = hex.toLatin1();  // anything outside Latin-1 becomes '?'
  for (const char c : latin) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return QByteArray::fromHex(latin);
}

std::optional<QString> verifyFile(const QString &path, const QByteArray &signature,
                                  const QString &publicKeyHex) {
  static_assert(signatureBytes == crypto_sign_BYTES);
  if (!ready()) return QStringLiteral("the signature library cannot start");
  // White space around the configured key is trimmed before parsing.
  const std::optional<QByteArray> key = publicKeyFromHex(publicKeyHex.trimmed());
  if (!key) return QStringLiteral("updatePublicKey is not an Ed25519 public key (64 hex digits)");
  if (signature.size() != crypto_sign_BYTES)
    return QStringLiteral("the signature has %1 bytes, not %2")
        .arg(signature.size())
        .arg(crypto_sign_BYTES);
  crypto_sign_state state;
  crypto_sign_init(&state);
  QString error;
  if (!hashFile(path, state, &error)) return error;
  QByteArray mutableSignature = signature;  // the C interface takes a non-const pointer
  // A nonzero result covers both an altered file or signature and a file signed with another key;
  // the two are not told apart.
  if (crypto_sign_final_verify(&state, reinterpret_cast<unsigned char *>(mutableSignature.data()),
                               reinterpret_cast<const unsigned char *>(key->constData())) != 0)
    return QStringLiteral("the archive's signature does not match the publisher's key");
  return std::nullopt;
}
}  // namespace UpdateSignature
