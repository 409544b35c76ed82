#include "password_hash.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "client_liveness.h"
#include "json_reply.h"
#include "sodium_setup.h"

namespace corvane::server {
namespace {

// Each hash takes 64 MiB and a core for a moment; more at once than the
// machine has cores only makes every one of them slower.
class HashSlots {
 public:
  HashSlots() : free_(static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u))) {}

  // Waiters are served in the order they came, so a flood of logins cannot
  // keep one waiting indefinitely.
  void acquire() {
    using namespace std::chrono_literals;
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    waiting_.push_back(ticket);
    const auto leave = [&] {
      waiting_.erase(std::find(waiting_.begin(), waiting_.end(), ticket));
      turn_.notify_all();
    };
    while (free_ == 0 || waiting_.front() != ticket) {
      // Nobody would read the answer of a client that has gone.
      if (clientHasGone()) {
        leave();
        throw HttpError(503, "request abandoned");
      }
      if (std::chrono::steady_clock::now() >= giveUp) {
        leave();
        throw HttpError(503, "server busy; try again shortly.");
      }
      turn_.wait_for(lock, 100ms);
    }
    waiting_.pop_front();
    --free_;
    if (free_ > 0 && !waiting_.empty()) turn_.notify_all();
  }

  void release() {
    {
      std::lock_guard lock(mutex_);
      ++free_;
    }
    turn_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  int free_;
  std::uint64_t nextTicket_ = 0;
  std::deque<std::uint64_t> waiting_;
};

HashSlots &hashSlots() {
  static HashSlots slots;
  return slots;
}

struct HashSlot {
  HashSlot() { hashSlots().acquire(); }
  ~HashSlot() { hashSlots().release(); }
  HashSlot(const HashSlot &) = delete;
  HashSlot &operator=(const HashSlot &) = delete;
};

const std::string &dummyHash() {
  static const std::string dummy = hashPassword("corvane dummy password");
  return dummy;
}

}  // namespace

std::string hashPassword(std::string_view password) {
  ensureSodium();
  char hash[crypto_pwhash_STRBYTES];
  const HashSlot slot;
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
  const HashSlot slot;
  return crypto_pwhash_str_verify(terminated.c_str(), password.data(), password.size()) == 0;
}

void verifyAgainstDummy(std::string_view password) { verifyPassword(dummyHash(), password); }

void prepareDummyHash() { dummyHash(); }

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
