#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace corvane::server {

struct LoginThrottleRule {
  // Failures allowed before any delay (typing mistakes).
  int freeFailures = 5;
  // The delay after the first failure beyond them; it doubles with every
  // further failure, up to maxDelay.
  std::chrono::seconds firstDelay{1};
  std::chrono::seconds maxDelay{300};
  // Failures are forgotten after this long without another.
  std::chrono::seconds forgetAfter{900};
};

struct LoginThrottlePolicy {
  LoginThrottleRule perAccount{5, std::chrono::seconds(1), std::chrono::seconds(300),
                               std::chrono::seconds(900)};
  // An office shares one address, so its allowance is larger.
  LoginThrottleRule perAddress{30, std::chrono::seconds(1), std::chrono::seconds(900),
                               std::chrono::seconds(900)};
  // Logins being checked at the same time, from one address and in all;
  // more are refused at once rather than queued behind the password checks,
  // which would hold the handler threads that every other request needs.
  int maxConcurrentPerAddress = 8;
  int maxConcurrent = 12;
  // Bound on remembered accounts and addresses each; the least recently
  // failed are forgotten first.
  std::size_t maxEntries = 10000;
};

// Growing delays after failed logins, kept apart per account and per client
// address: the account's so that one password cannot be guessed from many
// machines, the address's so that one machine cannot try many accounts.
class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  using Rule = LoginThrottleRule;
  using Policy = LoginThrottlePolicy;

  LoginThrottle() : LoginThrottle(Policy{}) {}
  explicit LoginThrottle(Policy policy, std::function<Clock::time_point()> now = Clock::now);

  // How long a login for account from address must still wait, in whole
  // seconds rounded up; zero when it may be tried now.
  std::chrono::seconds retryAfter(const std::string &account, const std::string &address);
  void recordFailure(const std::string &account, const std::string &address);
  // A right password clears the account's failures. The address keeps its
  // own, so one known password does not reset the guessing of others.
  void recordSuccess(const std::string &account);

  // Counts a login from address as under way; false (nothing counted) when
  // maxConcurrentPerAddress from there, or maxConcurrent in all, are
  // already. Each true needs one leave().
  bool tryEnter(const std::string &address);
  void leave(const std::string &address);

  // Waits until no other login from address is having its password checked,
  // then takes that turn; so the checks queue one per address and a flood
  // from one machine delays another machine's login by one check, not by
  // the whole flood. False (no turn taken) when abandoned() says so or
  // patience runs out. Each true needs one endTurn().
  bool awaitTurn(const std::string &address, const std::function<bool()> &abandoned,
                 Clock::duration patience);
  void endTurn(const std::string &address);

 private:
  struct Entry {
    int failures = 0;
    Clock::time_point lastFailure;
    Clock::time_point blockedUntil;
  };
  using Entries = std::map<std::string, Entry>;

  void fail(Entries &entries, const Rule &rule, const std::string &key, Clock::time_point now);
  Clock::time_point blockedUntil(Entries &entries, const Rule &rule, const std::string &key,
                                 Clock::time_point now);
  void prune(Entries &entries, const Rule &rule, Clock::time_point now);

  const Policy policy_;
  const std::function<Clock::time_point()> now_;
  std::mutex mutex_;
  Entries accounts_;
  Entries addresses_;
  std::map<std::string, int> underWay_;
  int underWayTotal_ = 0;
  std::map<std::string, bool> checking_;
  std::condition_variable turnEnded_;
};

}  // namespace corvane::server
