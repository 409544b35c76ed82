#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Ed25519 signatures over whole files (the pre-hashed form, so a file of any
// size is read in pieces): the publisher signs an update archive with its
// secret key, the program checks it against the public key it trusts.
namespace UpdateSignature {
inline constexpr int publicKeyBytes = 32;
inline constexpr int secretKeyBytes = 64;
inline constexpr int signatureBytes = 64;

struct KeyPair {
  QByteArray publicKey;  // publicKeyBytes
  QByteArray secretKey;  // secretKeyBytes; never written anywhere but the publisher's file
};
KeyPair generateKeyPair();

// The detached signature of the file at `path`; nothing (with the reason in
// `error`) when it cannot be read or the key is not a secret key.
std::optional<QByteArray> signFile(const QString &path, const QByteArray &secretKey,
                                   QString *error = nullptr);

// Nothing when `signature` is a valid signature of the file at `path` by the
// key `publicKeyHex` (64 hex digits); otherwise why not.
std::optional<QString> verifyFile(const QString &path, const QByteArray &signature,
                                  const QString &publicKeyHex);

// 64 hex digits -> 32 bytes; nothing when the text is not that.
std::optional<QByteArray> publicKeyFromHex(const QString &hex);
}  // namespace UpdateSignature
