#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::server {

// At most as many hashes as the machine has cores (1 to 4) run at once;
// the others wait their turn. A wait inside a request ends with HttpError 503
// when its client has gone or after 20 seconds.

// Argon2id hash in libsodium's self-describing text form (salt and limits
// included), with the interactive limits. Throws std::runtime_error when the
// hashing runs out of memory.
std::string hashPassword(std::string_view password);

// True when password matches a hash made by hashPassword. A malformed hash
// never matches.
bool verifyPassword(std::string_view hash, std::string_view password);

// Spends the same effort as verifying against a real hash, so that a login
// for an unknown user cannot be told apart by its response time.
void verifyAgainstDummy(std::string_view password);
// Makes the hash verifyAgainstDummy uses now, so the first unknown-user login
// costs no more than any other.
void prepareDummyHash();

// A random password of length characters from an alphabet without look-alike
// characters (no 0/O, 1/l/I), for the generated demo administrator.
std::string randomPassword(std::size_t length = 16);

}  // namespace corvane::server
