/*
 * Speaks HTTP/1.1 over a bare loopback socket, so tests choose every byte they send and read
 * replies by hand. RawClient owns one descriptor and pending_, the bytes received but not yet
 * returned: readReply appends to it and removes exactly one reply from its front, so pipelined
 * replies come out one per call, and closedByServer counts leftover bytes as the server still
 * talking. close clears both, and connectTo calls it first, so one object can reconnect.
 */
#include "raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArrayList>
#include <QDeadlineTimer>
#include <cerrno>

namespace corvane::server::testing {

QByteArray RawReply::header(const QByteArray &name) const {
  for (const QByteArray &line : head.split('\n')) {
    const int colon = line.indexOf(':');
    // The head is split on LF only, so trimmed() drops each line's trailing CR; names match
    // regardless of case, and the first matching line wins.
    if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower()) {
      return line.mid(colon + 1).trimmed();
    }
  }
  return {};
}

std::string RawReply::description() const {
  return json.is_object() && json.contains("description") && json["description"].is_string()
             ? json["description"].get<std::string>()
             : std::string();
}

RawClient::~RawClient() { close(); }

bool RawClient::connectTo(int port, const char *source) {
  close();
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ >= 0 && source) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (inet_pton(AF_INET, source, &local.sin_addr) != 1 ||
        ::bind(fd_, reinterpret_cast<sockaddr *>(&local), sizeof(local)) != 0) {
      return false;
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
}

bool RawClient::send(const QByteArray &bytes) {
  qsizetype sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the test process.
    const ssize_t n = ::send(fd_, bytes.constData() + sent,
                             static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
    sent += n;
  }
  return true;
}

RawReply RawClient::readReply(int timeoutMs) {
  RawReply reply;
  const QDeadlineTimer deadline(timeoutMs);
  qsizetype headEnd = -1;
  qsizetype bodyLength = -1;
  while (true) {
    if (headEnd < 0) {
      headEnd = pending_.indexOf("\r\n\r\n");
      if (headEnd >= 0) {
        reply.head = pending_.left(headEnd);
        const qsizetype lineEnd = reply.head.indexOf("\r\n");
        const QByteArray statusLine = lineEnd < 0 ? reply.head : reply.head.left(lineEnd);
        reply.status = 0;
        const QList<QByteArray> parts = statusLine.split(' ');
        const int status = parts.size() >= 2 ? parts.at(1).toInt() : 0;
        const QByteArray length = reply.header("Content-Length");
        // A reply with no Content-Length is taken as bodiless, and so is any status below 200,
        // including the 0 that an unparsable status line gives.
        bodyLength = length.isEmpty() ? 0 : length.toLongLong();
        if (status < 200) bodyLength = 0;
        reply.status = -status;  // complete only with its body
      }
    }
    // Example: with the blank line at headEnd 40 and Content-Length 5, the reply is complete once
    // 49 bytes are buffered, and the sign flip restores the positive status.
    if (headEnd >= 0 && pending_.size() >= headEnd + 4 + bodyLength) {
      reply.status = -reply.status;
      reply.body = pending_.mid(headEnd + 4, bodyLength);
      pending_.remove(0, headEnd + 4 + bodyLength);
      reply.json = nlohmann::json::parse(reply.body.toStdString(), nullptr, false);
      return reply;
    }
    pollfd waiting{fd_, POLLIN, 0};
    const auto left = static_cast<int>(deadline.remainingTime());
    // Each poll waits only for what is left of the one deadline, so many short reads cannot
    // stretch the total; a timeout, an error or end of stream gives a reply with status 0.
    if (left <= 0 || ::poll(&waiting, 1, left) <= 0) break;
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof(chunk), 0);
    if (n <= 0) break;
    pending_.append(chunk, n);
  }
  return RawReply{};
}

bool RawClient::closedByServer(int timeoutMs) {
  pollfd waiting{fd_, POLLIN, 0};
  if (!pending_.isEmpty() || ::poll(&waiting, 1, timeoutMs) <= 0) return false;
  char byte;
  const ssize_t n = ::recv(fd_, &byte, 1, 0);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

bool RawClient::isOpen() {
  pollfd waiting{fd_, POLLIN, 0};
  if (::poll(&waiting, 1, 0) <= 0) return true;
  char byte;
  // MSG_PEEK leaves any waiting bytes for readReply, while a read of 0 or an error means the
  // server closed or reset the connection.
  const ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n > 0;
}

void RawClient::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pending_.clear();
}

}  // namespace corvane::server::testing
