#pragma once

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <string>

namespace corvane::server::testing {

// One reply as read from the wire.
struct RawReply {
  int status = 0;  // 0: no complete reply arrived
  QByteArray head;
  QByteArray body;
  nlohmann::json json;

  QByteArray header(const QByteArray &name) const;
  std::string description() const;
};

// A plain TCP connection to the server, for requests no HTTP library would
// send: broken, endless, trickled or pipelined ones.
class RawClient {
 public:
  RawClient() = default;
  ~RawClient();
  RawClient(const RawClient &) = delete;
  RawClient &operator=(const RawClient &) = delete;

  // Connects to the loopback server; from source (another loopback address
  // such as 127.0.0.2) when given, to act as a second machine.
  bool connectTo(int port, const char *source = nullptr);
  // Writes all of bytes; false when the server has closed or reset.
  bool send(const QByteArray &bytes);
  // Reads the next reply (head and Content-Length body), waiting at most
  // timeoutMs for it; 100 Continue interim replies are returned as such.
  RawReply readReply(int timeoutMs = 30000);
  // True when the server closed the connection within timeoutMs, without
  // sending anything more.
  bool closedByServer(int timeoutMs = 5000);
  // True while the server has neither closed nor reset the connection.
  bool isOpen();
  void close();
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  QByteArray pending_;
};

}  // namespace corvane::server::testing
