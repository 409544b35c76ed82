/*
 * Keeps failed-login records per account and per client address in two maps, and the logins under
 * way per address, all behind one mutex. `retryAfter` reads the later block time of the two maps,
 * and `recordFailure` lengthens both blocks, while `recordSuccess` clears only the account's
 * record. `tryEnter`/`leave` count concurrent logins against the per-address and total caps.
 * `awaitTurn`/`endTurn` let one password check per address run at a time, waking waiters through a
 * shared condition variable.
 */
#include "login_throttle.h"

#include <algorithm>
#include <vector>

namespace corvane::server {

LoginThrottle::LoginThrottle(Policy policy, std::function<Clock::time_point()> now)
    : policy_(policy), now_(std::move(now)) {}

std::chrono::seconds LoginThrottle::retryAfter(const std::string &account,
                                               const std::string &address) {
  std::lock_guard lock(mutex_);
  // The clock is read once, so both lookups and the rounding use the same instant.
  const auto now = now_();
  // An unknown or forgotten key yields a default time point, so only a live block can win here.
  const auto until = std::max(blockedUntil(accounts_, policy_.perAccount, account, now),
                              blockedUntil(addresses_, policy_.perAddress, address, now));
  if (until <= now) return std::chrono::seconds(0);
  // Rounded up, so that a client waiting that long is let through.
  const auto wait = until - now;
  // The cast truncates: a wait of 2.3 s becomes 2 s, which is less than the wait, so it is raised
  // to 3 s.
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
  if (seconds < wait) ++seconds;
  return seconds;
}

void LoginThrottle::recordFailure(const std::string &account, const std::string &address) {
  std::lock_guard lock(mutex_);
  const auto now = now_();
  fail(accounts_, policy_.perAccount, account, now);
  fail(addresses_, policy_.perAddress, address, now);
}

void LoginThrottle::recordSuccess(const std::string &account) {
  std::lock_guard lock(mutex_);
  accounts_.erase(account);
}

bool LoginThrottle::tryEnter(const std::string &address) {
  std::lock_guard lock(mutex_);
  // The total is checked first, so a refusal at the global cap adds no per-address entry.
  if (underWayTotal_ >= policy_.maxConcurrent) return false;
  // A new address starts at a count of zero.
  int &count = underWay_[address];
  if (count >= policy_.maxConcurrentPerAddress) return false;
  ++count;
  ++underWayTotal_;
  return true;
}

void LoginThrottle::leave(const std::string &address) {
  std::lock_guard lock(mutex_);
  const auto found = underWay_.find(address);
  // A `leave` with no matching count changes nothing, so the total cannot be lowered by an unknown
  // address.
  if (found == underWay_.end()) return;
  --underWayTotal_;
  // Erasing at zero keeps the map to addresses with logins still under way.
  if (--found->second <= 0) underWay_.erase(found);
}

bool LoginThrottle::awaitTurn(const std::string &address, const std::function<bool()> &abandoned,
                              Clock::duration patience) {
  // The deadline uses the real steady clock, not the injected one.
  const auto giveUp = Clock::now() + patience;
  std::unique_lock lock(mutex_);
  // Waking every 100 ms rechecks `abandoned()` and the deadline even when no turn ends.
  while (checking_.count(address)) {
    if (abandoned() || Clock::now() >= giveUp) return false;
    turnEnded_.wait_for(lock, std::chrono::milliseconds(100));
  }
  checking_[address] = true;
  return true;
}

void LoginThrottle::endTurn(const std::string &address) {
  {
    std::lock_guard lock(mutex_);
    checking_.erase(address);
  }
  // All addresses share one condition variable, so every waiter is woken and rechecks its own
  // address.
  turnEnded_.notify_all();
}

LoginThrottle::Clock::time_point LoginThrottle::blockedUntil(Entries &entries, const Rule &rule,
                                                             const std::string &key,
                                                             Clock::time_point now) {
  const auto found = entries.find(key);
  if (found == entries.end()) return {};
  // Records idle for `forgetAfter` are erased as they are read.
  if (now - found->second.lastFailure >= rule.forgetAfter) {
    entries.erase(found);
    return {};
  }
  return found->second.blockedUntil;
}

void LoginThrottle::fail(Entries &entries, const Rule &rule, const std::string &key,
                         Clock::time_point now) {
  // Pruning happens only when a new key would grow a full map.
  if (entries.size() >= policy_.maxEntries && !entries.count(key)) prune(entries, rule, now);
  Entry &entry = entries[key];
  // A stale record restarts from zero failures.
  if (entry.failures > 0 && now - entry.lastFailure >= rule.forgetAfter) entry = Entry{};
  ++entry.failures;
  entry.lastFailure = now;
  // With the account rule (5, 1 s, 300 s): failure 4 sets no block, failure 5 sets 1 s, failure 6
  // sets 2 s, and failure 14 doubles up to 512 s, which is capped to 300 s. The `delay < maxDelay`
  // bound stops the doubling early.
  const int beyond = entry.failures - rule.freeFailures;
  if (beyond < 0) return;
  auto delay = rule.firstDelay;
  for (int i = 0; i < beyond && delay < rule.maxDelay; ++i) delay *= 2;
  entry.blockedUntil = now + std::min(delay, rule.maxDelay);
}

void LoginThrottle::prune(Entries &entries, const Rule &rule, Clock::time_point now) {
  for (auto it = entries.begin(); it != entries.end();) {
    it = now - it->second.lastFailure >= rule.forgetAfter ? entries.erase(it) : std::next(it);
  }
  if (entries.size() < policy_.maxEntries) return;
  // Still full of recent failures: forget the oldest tenth.
  std::vector<std::pair<Clock::time_point, std::string>> byAge;
  byAge.reserve(entries.size());
  for (const auto &[key, entry] : entries) byAge.emplace_back(entry.lastFailure, key);
  // One tenth is dropped, but at least one: 10000 entries drop 1000.
  const auto drop = std::max<std::size_t>(1, byAge.size() / 10);
  // Pairs compare by time first, so the `drop` oldest failures end up in front.
  std::nth_element(byAge.begin(), byAge.begin() + static_cast<std::ptrdiff_t>(drop - 1),
                   byAge.end());
  for (std::size_t i = 0; i < drop; ++i) entries.erase(byAge[i].second);
}

}  // namespace corvane::server
