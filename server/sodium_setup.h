#pragma once

namespace corvane::server {

// Initialises libsodium once per process; every user of it calls this first.
// Throws std::runtime_error when the library cannot start.
void ensureSodium();

}  // namespace corvane::server
