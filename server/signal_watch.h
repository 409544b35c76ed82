#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace corvane::server {

// Turns SIGINT and SIGTERM into a call of onSignal on a thread of its own,
// where it may do anything a normal thread can (unlike a signal handler).
// Construct it before starting other threads: it blocks both signals in the
// constructing thread, and threads started later inherit that mask.
class SignalWatch {
 public:
  explicit SignalWatch(std::function<void()> onSignal);
  ~SignalWatch();
  SignalWatch(const SignalWatch &) = delete;
  SignalWatch &operator=(const SignalWatch &) = delete;

 private:
  std::atomic<bool> closing_{false};
  std::thread thread_;
};

}  // namespace corvane::server
