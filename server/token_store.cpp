/*
 * Issues and checks session tokens. issue draws random bytes and hands their base64url text back
 * to the caller. Only tokenHash of that text is stored, with an expiry taken from the injected
 * clock. ownerOf hashes the token it is given and looks that hash up. Both read the time through
 * nowSeconds, so a test clock controls expiry.
 */
#include "token_store.h"

#include <sodium.h>

#include <array>

#include "database.h"
#include "sodium_setup.h"

namespace corvane::server {
namespace {

constexpr std::size_t kTokenBytes = 32;

std::string newToken() {
  ensureSodium();
  std::array<unsigned char, kTokenBytes> bytes;
  randombytes_buf(bytes.data(), bytes.size());
  constexpr int kVariant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // ENCODED_LEN includes room for the terminating NUL, which lets text.data() be returned as a C
  // string.
  std::array<char, sodium_base64_ENCODED_LEN(kTokenBytes, kVariant)> text;
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), kVariant);
  return text.data();
}

}  // namespace

std::string tokenHash(std::string_view token) {
  ensureSodium();
  std::array<unsigned char, crypto_generichash_BYTES> hash;
  crypto_generichash(hash.data(), hash.size(),
                     reinterpret_cast<const unsigned char *>(token.data()), token.size(), nullptr,
                     0);
  std::array<char, crypto_generichash_BYTES * 2 + 1> hex;
  sodium_bin2hex(hex.data(), hex.size(), hash.data(), hash.size());
  return hex.data();
}

TokenStore::TokenStore(Database &database, std::chrono::minutes lifetime, Clock clock)
    : database_(database), lifetime_(lifetime), clock_(std::move(clock)) {}

std::string TokenStore::issue(const std::string &username) {
  const std::string token = newToken();
  const std::int64_t now = nowSeconds();
  // For example, a lifetime of 720 minutes adds 43200 seconds to now.
  const std::int64_t expiresAt =
      now + std::chrono::duration_cast<std::chrono::seconds>(lifetime_).count();
  database_.transaction([&] {
    // Expired rows are removed on each issue, in the same transaction as the insert; an expiry
    // equal to now already counts as expired, matching the strict check in ownerOf.
    database_.execute("DELETE FROM tokens WHERE expires_at <= ?", {now});
    database_.execute("INSERT INTO tokens (token_hash, username, expires_at) VALUES (?, ?, ?)",
                      {tokenHash(token), username, expiresAt});
  });
  return token;
}

std::optional<std::string> TokenStore::ownerOf(std::string_view token) {
  const auto rows =
      database_.query("SELECT username FROM tokens WHERE token_hash = ? AND expires_at > ?",
                      {tokenHash(token), nowSeconds()});
  if (rows.empty()) return std::nullopt;
  return textAt(rows.front(), 0);
}

std::int64_t TokenStore::nowSeconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(clock_().time_since_epoch()).count();
}

}  // namespace corvane::server
