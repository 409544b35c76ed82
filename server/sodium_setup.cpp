/*
 * sodium_init runs once, in a static; a failed start throws on every call.
 */
#include "sodium_setup.h"

#include <sodium.h>

#include <stdexcept>

namespace corvane::server {

void ensureSodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium cannot be initialised");
}

}  // namespace corvane::server
