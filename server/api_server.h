#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <memory>

#include "request_head.h"

namespace corvane::server {

struct ConnectionLimits {
  RequestLimits request;
  // An open connection may wait this long for the first byte of a request.
  std::chrono::milliseconds idleTimeout{5000};
  // From the connection's start (or the end of its previous reply) to the
  // end of the request head, however the bytes trickle in.
  std::chrono::milliseconds headTimeout{10000};
  // The body must arrive within bodyTimeout plus one second for every
  // minBodyBytesPerSecond bytes it declares.
  std::chrono::milliseconds bodyTimeout{10000};
  std::size_t minBodyBytesPerSecond = 64 * 1024;
  // A reply stalls at most this long waiting for the client to read it.
  std::chrono::milliseconds writeStallTimeout{10000};
  std::size_t maxConnections = 512;
  std::size_t maxConnectionsPerAddress = 64;
  std::size_t maxRequestsPerConnection = 100;
  // Enough that logins waiting for a password check (at most 12, see
  // LoginThrottlePolicy) leave threads for every other request.
  std::size_t handlerThreads = 16;
  // On stop, requests inside a handler get this long to finish.
  std::chrono::milliseconds stopGrace{1000};
  // Behind a reverse proxy on this machine: a request from a loopback peer
  // names its client in X-Real-IP, and loopback peers have no connection cap
  // of their own.
  bool proxied = false;
};

// httplib's routing and handlers, fed by a reader of its own: one thread
// reads every connection's request without blocking, bounded in size and
// time, and hands only complete, checked requests to the handler threads.
// A slow or idle client therefore holds no handler thread, and bodies that
// would bypass the size limit (compressed, chunked, of unknown length) are
// refused before anything reads them. Route registration is httplib's own.
class ApiServer : public httplib::Server {
 public:
  explicit ApiServer(ConnectionLimits limits = {});
  ~ApiServer() override;

  // Ends every connection: waiting and half-read ones at once, those inside
  // a handler after limits.stopGrace. Call it once stop() has ended
  // listen_after_bind(); the destructor calls it too.
  void closeConnections();

  class Gate;

 private:
  bool process_and_close_socket(socket_t sock) override;

  std::unique_ptr<Gate> gate_;
};

}  // namespace corvane::server
