#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::server {

class Database;

// Session tokens: 32 random bytes, base64url without padding (43 characters).
// The database holds only a BLAKE2b hash of each token, with its owner and
// its expiry time; a token is valid strictly before that time.
class TokenStore {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  TokenStore(
      Database &database, std::chrono::minutes lifetime,
      Clock clock = [] { return std::chrono::system_clock::now(); });

  // A new token for username; also forgets every expired token.
  std::string issue(const std::string &username);
  // The owner of a token that exists and has not expired.
  std::optional<std::string> ownerOf(std::string_view token);

 private:
  std::int64_t nowSeconds() const;

  Database &database_;
  std::chrono::minutes lifetime_;
  Clock clock_;
};

// The stored form of a token: hex of its 32-byte BLAKE2b hash.
std::string tokenHash(std::string_view token);

}  // namespace corvane::server
