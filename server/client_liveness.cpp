/*
 * Keeps a per-thread pointer to the current check; each scope saves the previous pointer and
 * restores it when destroyed, so nested scopes unwind in order.
 */
#include "client_liveness.h"

namespace corvane::server {
namespace {

thread_local const std::function<bool()> *currentCheck = nullptr;

}  // namespace

bool clientHasGone() { return currentCheck && (*currentCheck)(); }

ClientLivenessScope::ClientLivenessScope(std::function<bool()> check)
    : check_(std::move(check)), previous_(currentCheck) {
  currentCheck = &check_;
}

ClientLivenessScope::~ClientLivenessScope() { currentCheck = previous_; }

}  // namespace corvane::server
