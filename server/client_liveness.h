#pragma once

#include <functional>

namespace corvane::server {

// Whether the client of the request being handled on this thread has gone
// (closed its connection, or the server is stopping). Outside a request, and
// on servers that do not track it, always false. Long waits inside a handler
// ask this so that work nobody will read is dropped.
bool clientHasGone();

// Installs check as this thread's answer to clientHasGone() for as long as
// the object lives. The HTTP layer does this around each request.
class ClientLivenessScope {
 public:
  explicit ClientLivenessScope(std::function<bool()> check);
  ~ClientLivenessScope();
  ClientLivenessScope(const ClientLivenessScope &) = delete;
  ClientLivenessScope &operator=(const ClientLivenessScope &) = delete;

 private:
  std::function<bool()> check_;
  const std::function<bool()> *previous_;
};

}  // namespace corvane::server
