#include "signal_watch.h"

#include <pthread.h>

#include <csignal>

namespace corvane::server {
namespace {

sigset_t stopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

}  // namespace

SignalWatch::SignalWatch(std::function<void()> onSignal) {
  const sigset_t signals = stopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  thread_ = std::thread([this, signals, onSignal = std::move(onSignal)] {
    int received = 0;
    sigwait(&signals, &received);
    if (!closing_) onSignal();
  });
}

SignalWatch::~SignalWatch() {
  closing_ = true;
  // Wakes the watching thread if no signal came; harmless if it already left.
  pthread_kill(thread_.native_handle(), SIGTERM);
  thread_.join();
}

}  // namespace corvane::server
