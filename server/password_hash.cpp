#include "password_hash.h"

#include <sodium.h>

#include <cstdint>
#include <stdexcept>

#include "sodium_setup.h"

namespace corvane::server {

std::string hashPassword(std::string_view password) {
  ensureSodium();
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("password hashing ran out of memory");
  }
  return hash;
}

bool verifyPassword(std::string_view hash, std::string_view password) {
  ensureSodium();
  // libsodium wants a NUL-terminated hash that fits its buffer.
  if (hash.size() >= crypto_pwhash_STRBYTES) return false;
  const std::string terminated(hash);
  return crypto_pwhash_str_verify(terminated.c_str(), password.data(), password.size()) == 0;
}

void verifyAgainstDummy(std::string_view password) {
  static const std::string dummy = hashPassword("corvane dummy password");
  verifyPassword(dummy, password);
}

std::string randomPassword(std::size_t length) {
  ensureSodium();
  static constexpr std::string_view kAlphabet =
      "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string password;
  password.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    password += kAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kAlphabet.size()))];
  }
  return password;
}

}  // namespace corvane::server
