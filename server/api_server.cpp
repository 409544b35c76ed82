/*
 * Puts a gate between httplib's accept loop and its request handling. Each accepted socket passes
 * from process_and_close_socket to Gate::admit, which counts it against the total and per-address
 * caps or refuses it with a JSON 503. A single reader thread then collects the head and body
 * through epoll, inspects the head, enforces the idle, head and body deadlines, and refuses bad
 * requests with a JSON error before draining the connection. A complete request moves to a queue
 * that handler threads serve through httplib's process_request on a RequestStream; a kept-alive
 * connection then returns to the reader through arrivals_. Everything except reading_ is shared
 * under mutex_, and close() stops the threads in a fixed order.
 */
#include "api_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_map>
#include <vector>

#include "client_liveness.h"
#include "json_reply.h"

namespace corvane::server {
namespace {

using Clock = std::chrono::steady_clock;

// A refused request's reply is small; what follows it is read and thrown
// away for a moment so that closing does not reset the connection before
// the client has read the reply.
constexpr auto kDrainTime = std::chrono::milliseconds(1000);
// A refused connection that sends more than 4 MB while draining is closed before kDrainTime runs
// out.
constexpr std::size_t kDrainBytes = 4 * 1024 * 1024;
// Size of the stack buffer that each recv in onReadable fills.
constexpr std::size_t kReadChunk = 16 * 1024;
// Bytes read from one connection per wake-up, so one fast sender cannot
// starve the others.
constexpr std::size_t kReadPerWake = 256 * 1024;
// RequestStream sends its output once this much has piled up, and sends the rest in serve's final
// flush.
constexpr std::size_t kWriteBuffer = 64 * 1024;

std::string peerAddress(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof(address);
  if (getpeername(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) return {};
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto *v4 = reinterpret_cast<const sockaddr_in *>(&address);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof(text));
  } else if (address.ss_family == AF_INET6) {
    const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&address);
    if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
      inet_ntop(AF_INET, &v6->sin6_addr.s6_addr[12], text, sizeof(text));
    } else {
      inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof(text));
    }
  }
  return text;
}

// Gives 0 when getpeername fails.
int peerPort(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof(address);
  if (getpeername(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) return 0;
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in *>(&address)->sin_port);
  }
  return ntohs(reinterpret_cast<const sockaddr_in6 *>(&address)->sin6_port);
}

// Matches any 127.x.x.x address and ::1. This decides only whether a proxied deployment exempts
// the peer from the per-address cap and takes X-Real-IP from it.
bool isLoopback(const std::string &address) {
  return address.rfind("127.", 0) == 0 || address == "::1";
}

// Covers the statuses that refusals here can carry; any other status gets the phrase Error.
const char *reasonPhrase(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 408:
      return "Request Timeout";
    case 411:
      return "Length Required";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 417:
      return "Expectation Failed";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Error";
  }
}

// The body is {"description": ...}, and the replace handler substitutes invalid UTF-8 instead of
// throwing. Every such reply closes the connection, and each extra header must end in CR LF, as
// Retry-After: 1\r\n does.
std::string errorResponse(int status, const std::string &description,
                          const std::string &extraHeaders = {}) {
  const std::string body = nlohmann::json{{"description", description}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
  return "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) +
         "\r\nContent-Type: " + kJsonContentType +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
         extraHeaders + "\r\n" + body;
}

// True when the peer has closed its end (or reset it); data waiting to be
// read means it is still there.
bool peerHasClosed(int fd) {
  char byte;
  const ssize_t got = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (got > 0) return false;
  if (got == 0) return true;
  // Any error other than would-block or interruption, such as a reset, counts as closed.
  return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

// Phases: Head while the head is being collected, Body until the whole body is buffered, Busy
// inside a handler, and Draining after a refusal, when input is discarded until the peer closes or
// the deadline passes.
struct Connection {
  enum class Phase { Head, Body, Busy, Draining };

  int fd = -1;
  std::string peer;
  int port = 0;
  std::string buffer;
  Phase phase = Phase::Head;
  // The head timeout is measured from here, that is, from when waiting began, not from the first
  // byte.
  Clock::time_point waitStart;
  Clock::time_point deadline;
  // Separates an idle keep-alive connection, which is dropped silently at its deadline, from one
  // whose head has begun, which gets a 408 instead.
  bool anyByte = false;
  std::size_t requestBytes = 0;  // head + body of the request at the buffer's start
  std::size_t drained = 0;
  // Requests answered on this connection so far, counted against maxRequestsPerConnection.
  std::size_t served = 0;
};

}  // namespace

// Connection admission and the request lifecycle: a reader thread parses requests, and handler
// threads run them through RunRequest.
class ApiServer::Gate {
 public:
  using RunRequest =
      std::function<bool(httplib::Stream &, bool closeConnection, bool &connectionClosed,
                         const std::function<void(httplib::Request &)> &)>;

  Gate(ConnectionLimits limits, RunRequest runRequest)
      : limits_(std::move(limits)), runRequest_(std::move(runRequest)) {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = wake_;
    // The eventfd lets other threads interrupt the reader's epoll_wait.
    epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
    // The threads start with every signal blocked (they inherit the mask),
    // so that SIGTERM and SIGINT reach the program's own signal watcher
    // rather than ending the process from here.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    reader_ = std::thread([this] { readLoop(); });
    // At least one handler thread is always started, even when handlerThreads is 0.
    for (std::size_t i = 0; i < std::max<std::size_t>(1, limits_.handlerThreads); ++i) {
      workers_.emplace_back([this] { workLoop(); });
    }
    // Restores the calling thread's mask; only the new threads keep every signal blocked.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }

  ~Gate() {
    // close() joins every thread before the epoll and eventfd descriptors they use are closed.
    close();
    ::close(wake_);
    ::close(epoll_);
  }

  // Takes ownership of an accepted socket: it either refuses and closes it at once, or makes it
  // non-blocking and queues it for the reader.
  void admit(int fd) {
    const std::string peer = peerAddress(fd);
    // Behind a proxy every client arrives from the proxy's loopback address, so such peers skip
    // the per-address cap; the total cap still applies to them.
    const bool capped = !(limits_.proxied && isLoopback(peer));
    {
      std::lock_guard lock(mutex_);
      std::string refusal;
      if (stopping_) {
        refusal = errorResponse(503, "server is stopping");
      } else if (connections_ >= limits_.maxConnections ||
                 (capped && perAddress_[peer] >= limits_.maxConnectionsPerAddress)) {
        refusal = errorResponse(503, "too many connections", "Retry-After: 1\r\n");
      }
      if (!refusal.empty()) {
        // The subscript in the check above inserts a zero entry for a new peer; erasing it keeps
        // refused peers out of the map.
        if (perAddress_[peer] == 0) perAddress_.erase(peer);
        // Best effort: a fresh socket's buffer takes this small reply at once.
        [[maybe_unused]] const auto sent =
            send(fd, refusal.data(), refusal.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        shutdown(fd, SHUT_RDWR);
        ::close(fd);
        return;
      }
      // From here on, the connection counts until closeCounted releases it.
      ++connections_;
      ++perAddress_[peer];
    }
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const int yes = 1;
    // Replies go out in one write; without this a keep-alive client waits
    // for its delayed acknowledgement.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));

    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->peer = peer;
    connection->port = peerPort(fd);
    // The idle deadline starts at admission.
    waitForRequest(*connection);
    {
      std::lock_guard lock(mutex_);
      // Only the reader thread touches reading_, so new connections pass through arrivals_. Waking
      // the reader makes it adopt them without waiting out its 100 ms timeout.
      arrivals_.push_back(std::move(connection));
    }
    wakeReader();
  }

  // Order matters. stopping_ makes the reader leave its loop and close what it holds, and makes
  // idle workers return. Handlers already running get up to stopGrace to finish. Workers are
  // joined before the queued connections are closed, so nothing adds to the queue meanwhile.
  void close() {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      stopping_ = true;
    }
    wakeReader();
    if (reader_.joinable()) reader_.join();
    // Workers return when they see stopping_, even if the queue still holds work.
    workAvailable_.notify_all();
    {
      std::unique_lock lock(mutex_);
      // Requests inside a handler may finish within the grace; then their
      // sockets are shut so that a write to a client that does not read, or
      // a handler waiting for its client, ends at once.
      idle_.wait_for(lock, limits_.stopGrace, [this] { return busy_.empty(); });
      // shutdown rather than close: the worker still owns the descriptor and closes it through
      // closeCounted when serve returns.
      for (const int fd : busy_) shutdown(fd, SHUT_RDWR);
    }
    for (auto &worker : workers_) worker.join();
    std::lock_guard lock(mutex_);
    // Requests still queued are never served; their connections just close.
    for (auto &connection : queue_) closeCounted(*connection);
    queue_.clear();
    closed_ = true;
  }

  // Locks mutex_, so it must not be called with mutex_ already held.
  bool stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
  }

 private:
  // httplib reads the one request at the start of the buffer through this,
  // and writes its reply into one buffered stream on the socket.
  class RequestStream : public httplib::Stream {
   public:
    RequestStream(Connection &connection, const Gate &gate)
        : connection_(connection), gate_(gate) {}

    // False once the whole request, head and body, has been handed to httplib.
    bool is_readable() const override { return position_ < connection_.requestBytes; }
    bool is_writable() const override { return !failed_; }

    // Returns 0 at the end of the request rather than waiting for more bytes.
    ssize_t read(char *ptr, size_t size) override {
      const std::size_t left = connection_.requestBytes - position_;
      const std::size_t count = std::min(size, left);
      std::copy_n(connection_.buffer.data() + position_, count, ptr);
      position_ += count;
      return static_cast<ssize_t>(count);
    }

    // Output is only buffered until kWriteBuffer bytes have collected; after the first failure
    // every write gives -1.
    ssize_t write(const char *ptr, size_t size) override {
      if (failed_) return -1;
      output_.append(ptr, size);
      if (output_.size() >= kWriteBuffer && !flush()) return -1;
      return static_cast<ssize_t>(size);
    }

    // The accepted peer; serve's setup callback may then replace request.remote_addr with
    // X-Real-IP.
    void get_remote_ip_and_port(std::string &ip, int &port) const override {
      ip = connection_.peer;
      port = connection_.port;
    }

    // Looked up with getsockname on each call; gives an empty address and port 0 on failure.
    // IPv4-mapped addresses are left in IPv6 form here.
    void get_local_ip_and_port(std::string &ip, int &port) const override {
      sockaddr_storage address{};
      socklen_t length = sizeof(address);
      ip.clear();
      port = 0;
      if (getsockname(connection_.fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        return;
      }
      char text[INET6_ADDRSTRLEN] = {};
      if (address.ss_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof(text));
        port = ntohs(v4->sin_port);
      } else if (address.ss_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof(text));
        port = ntohs(v6->sin6_port);
      }
      ip = text;
    }

    socket_t socket() const override { return connection_.fd; }

    // Sends what is buffered; false when the client stopped reading for
    // longer than the stall timeout, went away, or the server is stopping.
    bool flush() {
      std::size_t sent = 0;
      while (!failed_ && sent < output_.size()) {
        const ssize_t n = send(connection_.fd, output_.data() + sent, output_.size() - sent,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
          sent += static_cast<std::size_t>(n);
          continue;
        }
        // On a full socket buffer it waits up to writeStallTimeout, whose count() is passed to
        // poll as milliseconds, for the socket to become writable. A timeout, an error or a hangup
        // fails the stream.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
          pollfd waiting{connection_.fd, POLLOUT, 0};
          const auto stall = static_cast<int>(gate_.limits_.writeStallTimeout.count());
          if (poll(&waiting, 1, stall) > 0 && !(waiting.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            continue;
          }
        }
        // A send that returns 0 or any other error also fails the stream.
        failed_ = true;
      }
      // The buffer is emptied even after a failure, so unsent bytes are discarded.
      output_.clear();
      return !failed_;
    }

    bool failed() const { return failed_; }

   private:
    Connection &connection_;
    const Gate &gate_;
    std::size_t position_ = 0;
    std::string output_;
    bool failed_ = false;
  };

  void wakeReader() {
    // Adds 1 to the eventfd counter; readLoop reads it back, which resets the counter.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof(one));
  }

  // Resets a connection to await its next request. Until the first byte the deadline is
  // idleTimeout; after it, advance moves the deadline to waitStart plus headTimeout. With a 60 s
  // idle and 10 s head timeout, a client that starts sending at 3 s must finish its head by 10 s
  // after waitStart.
  void waitForRequest(Connection &connection) {
    connection.phase = Connection::Phase::Head;
    connection.anyByte = false;
    connection.requestBytes = 0;
    connection.waitStart = Clock::now();
    connection.deadline = connection.waitStart + limits_.idleTimeout;
  }

  // Does not remove the socket from epoll; the reader's callers do that first.
  void closeCounted(Connection &connection) {
    // Caller holds mutex_.
    ::close(connection.fd);
    --connections_;
    const auto found = perAddress_.find(connection.peer);
    if (found != perAddress_.end() && --found->second == 0) perAddress_.erase(found);
  }

  // Version of closeCounted for the reader thread, which does not hold mutex_.
  void closeConnection(Connection &connection) {
    std::lock_guard lock(mutex_);
    closeCounted(connection);
  }

  // ---- the reader thread ----

  void readLoop() {
    std::vector<epoll_event> events(64);
    auto nextScan = Clock::now();
    while (true) {
      // The 100 ms timeout caps how late the reader notices stopping_ and checks deadlines when no
      // socket is active.
      const int count = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 100);
      std::vector<std::unique_ptr<Connection>> arrived;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        arrived.swap(arrivals_);
      }
      // New and returning connections are adopted before this batch's events are handled.
      for (auto &connection : arrived) adopt(std::move(connection));
      for (int i = 0; i < count; ++i) {
        const int fd = events[i].data.fd;
        if (fd == wake_) {
          std::uint64_t ignored;
          [[maybe_unused]] const auto got = ::read(wake_, &ignored, sizeof(ignored));
          continue;
        }
        // Skips events for sockets dropped or handed to a handler earlier in the same batch.
        if (reading_.count(fd)) onReadable(fd);
      }
      if (Clock::now() >= nextScan) {
        expireDeadlines();
        nextScan = Clock::now() + std::chrono::milliseconds(100);
      }
    }
    // After leaving the loop the reader closes every connection it still holds, including any not
    // yet adopted.
    std::lock_guard lock(mutex_);
    for (auto &arrival : arrivals_) closeCounted(*arrival);
    arrivals_.clear();
    for (auto &[fd, connection] : reading_) closeCounted(*connection);
    reading_.clear();
  }

  // Registers the socket level-triggered, with EPOLLRDHUP so that a half-close also wakes the
  // reader.
  void adopt(std::unique_ptr<Connection> connection) {
    const int fd = connection->fd;
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = fd;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
    const bool holdsMore = !connection->buffer.empty();
    reading_[fd] = std::move(connection);
    // A connection back from a handler may already hold its next request.
    if (holdsMore) advance(fd);
  }

  // Reads at most kReadPerWake. A draining connection only counts the bytes it throws away;
  // otherwise the bytes are appended and advance moves the connection on.
  void onReadable(int fd) {
    Connection &connection = *reading_.at(fd);
    char chunk[kReadChunk];
    std::size_t total = 0;
    bool ended = false;
    while (total < kReadPerWake) {
      const ssize_t n = recv(connection.fd, chunk, sizeof(chunk), 0);
      if (n > 0) {
        total += static_cast<std::size_t>(n);
        if (connection.phase == Connection::Phase::Draining) {
          connection.drained += static_cast<std::size_t>(n);
        } else {
          connection.buffer.append(chunk, static_cast<std::size_t>(n));
          // Never read past a complete request plus one head's worth.
          if (connection.phase == Connection::Phase::Body &&
              connection.buffer.size() >= connection.requestBytes) {
            break;
          }
          // Stops once the head exceeds maxHeadBytes, so advance can refuse it without buffering
          // more.
          if (connection.phase == Connection::Phase::Head &&
              connection.buffer.size() > limits_.request.maxHeadBytes) {
            break;
          }
        }
        continue;
      }
      // recv giving 0 means the peer closed; any error other than would-block or interruption also
      // ends the connection, while those two just stop this wake-up's reading.
      if (n == 0) ended = true;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
      ended = true;
      break;
    }
    // A draining connection closes when the peer ends or passes kDrainBytes; otherwise its
    // deadline closes it.
    if (connection.phase == Connection::Phase::Draining) {
      if (ended || connection.drained > kDrainBytes) drop(fd);
      return;
    }
    // advance() may hand the connection to a handler thread; from then on it
    // is no longer this thread's to touch.
    advance(fd);
    // A peer that closed before its request was complete gets nothing.
    if (ended && reading_.count(fd)) drop(fd);
  }

  // Removes the socket from epoll before closing it, while the descriptor number is still valid.
  void drop(int fd) {
    const auto found = reading_.find(fd);
    if (found == reading_.end()) return;
    epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    closeConnection(*found->second);
    reading_.erase(found);
  }

  // Sends the error, then shuts down only the write side so the client sees the reply and end of
  // stream while its remaining input is still read and discarded. The connection stays in reading_
  // until drop.
  void refuse(Connection &connection, int status, const std::string &description) {
    const std::string reply = errorResponse(status, description);
    [[maybe_unused]] const auto sent =
        send(connection.fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    shutdown(connection.fd, SHUT_WR);
    connection.buffer.clear();
    connection.buffer.shrink_to_fit();
    connection.phase = Connection::Phase::Draining;
    connection.deadline = Clock::now() + kDrainTime;
  }

  // Moves a connection on as far as the bytes it has allow.
  void advance(int fd) {
    const auto found = reading_.find(fd);
    if (found == reading_.end()) return;
    Connection &connection = *found->second;
    if (connection.phase == Connection::Phase::Head) {
      // Blank lines before a request are allowed (some clients send CR LF
      // after a body).
      const auto start = connection.buffer.find_first_not_of("\r\n");
      // A buffer holding nothing but CR and LF is emptied entirely and keeps waiting.
      connection.buffer.erase(0, start == std::string::npos ? connection.buffer.size() : start);
      if (connection.buffer.empty()) return;
      // The first real byte of a head switches the deadline from the idle timeout to the head
      // timeout.
      if (!connection.anyByte) {
        connection.anyByte = true;
        connection.deadline = connection.waitStart + limits_.headTimeout;
      }
      const auto end = headEnd(connection.buffer);
      if (!end) {
        // A nonzero status refuses an incomplete head at once; zero waits for more bytes.
        const HeadVerdict partial = inspectPartialHead(connection.buffer, limits_.request);
        if (partial.status != 0) refuse(connection, partial.status, partial.description);
        return;
      }
      HeadVerdict verdict =
          inspectRequestHead(std::string_view(connection.buffer).substr(0, *end), limits_.request);
      if (verdict.status != 0) {
        refuse(connection, verdict.status, verdict.description);
        return;
      }
      // Only the raw head is replaced, with the head as the inspection returned it, so the body
      // bytes that follow keep their place. requestBytes counts the new head plus the body.
      connection.buffer.replace(0, *end, verdict.head);
      connection.requestBytes = verdict.head.size() + verdict.bodyBytes;
      connection.phase = Connection::Phase::Body;
      // Slow bodies get extra time in proportion to their size: a 1,000,000-byte body at a minimum
      // of 100,000 bytes per second adds 10,000 ms to bodyTimeout. The max with 1 avoids dividing
      // by zero.
      const auto allowance = std::chrono::milliseconds(
          verdict.bodyBytes * 1000 / std::max<std::size_t>(1, limits_.minBodyBytesPerSecond));
      connection.deadline = Clock::now() + limits_.bodyTimeout + allowance;
      // 100 Continue is sent only while the body is still missing from the buffer.
      if (verdict.expectsContinue && connection.buffer.size() < connection.requestBytes) {
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        [[maybe_unused]] const auto sent =
            send(fd, kContinue.data(), kContinue.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      }
    }
    // Reached right after the head is parsed as well, so a request without a body is handed over
    // in the same call. Bytes past requestBytes, such as a pipelined request, travel with the
    // connection.
    if (connection.phase == Connection::Phase::Body &&
        connection.buffer.size() >= connection.requestBytes) {
      // Out of epoll, the socket is no longer read by the reader while a handler owns it.
      epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
      std::unique_ptr<Connection> handed = std::move(found->second);
      reading_.erase(found);
      handed->phase = Connection::Phase::Busy;
      {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(handed));
      }
      workAvailable_.notify_one();
    }
  }

  // Expired sockets are collected first because drop erases from reading_. Draining and
  // never-started connections close silently; any other connection gets a 408 and then drains.
  void expireDeadlines() {
    const auto now = Clock::now();
    std::vector<int> expired;
    for (auto &[fd, connection] : reading_) {
      if (now >= connection->deadline) expired.push_back(fd);
    }
    for (const int fd : expired) {
      Connection &connection = *reading_.at(fd);
      if (connection.phase == Connection::Phase::Draining ||
          (connection.phase == Connection::Phase::Head && !connection.anyByte)) {
        drop(fd);
      } else {
        refuse(connection, 408, "request not received in time");
      }
    }
  }

  // ---- the handler threads ----

  void workLoop() {
    while (true) {
      std::unique_ptr<Connection> connection;
      {
        std::unique_lock lock(mutex_);
        // Waits until there is queued work or the server is stopping.
        workAvailable_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        connection = std::move(queue_.front());
        queue_.pop_front();
        // Queued work whose client has gone is dropped unread.
        if (peerHasClosed(connection->fd)) {
          closeCounted(*connection);
          continue;
        }
        // Listed in busy_ so close() can shut the socket while the handler runs.
        busy_.push_back(connection->fd);
      }
      const bool keep = serve(*connection);
      {
        std::lock_guard lock(mutex_);
        busy_.erase(std::find(busy_.begin(), busy_.end(), connection->fd));
        // A connection kept open goes back to the reader, which adopts it and, if a next request
        // is already buffered, advances it at once.
        if (keep && !stopping_) {
          waitForRequest(*connection);
          arrivals_.push_back(std::move(connection));
        } else {
          closeCounted(*connection);
        }
        // Lets close() stop waiting for busy handlers.
        if (busy_.empty()) idle_.notify_all();
      }
      // Wakes the reader so it adopts the returning connection promptly.
      wakeReader();
    }
  }

  // Runs the request at the start of the connection's buffer; true when the
  // connection stays open for another.
  bool serve(Connection &connection) {
    RequestStream stream(connection, *this);
    // Gives handlers a check that reports the client gone once the server is stopping or the peer
    // has closed.
    const ClientLivenessScope liveness(
        [this, fd = connection.fd] { return stopping() || peerHasClosed(fd); });
    // With maxRequestsPerConnection at 100, the request made when served is 99 is the last: 99 + 1
    // >= 100, so httplib is told to close. A limit of 0 or 1 closes after every request.
    const bool closeAfter = stopping() || connection.served + 1 >= limits_.maxRequestsPerConnection;
    bool connectionClosed = false;
    // X-Real-IP is honoured only when the server is proxied and the peer is loopback; from any
    // other peer remote_addr stays the socket address.
    const bool proxied = limits_.proxied && isLoopback(connection.peer);
    const bool answered =
        runRequest_(stream, closeAfter, connectionClosed, [proxied](httplib::Request &request) {
          if (!proxied) return;
          const std::string client = request.get_header_value("X-Real-IP");
          if (!client.empty()) request.remote_addr = client;
        });
    // Flushes even when runRequest failed, so whatever httplib wrote still goes out.
    const bool flushed = stream.flush();
    ++connection.served;
    // Whatever httplib left unread of this request (a body on a GET) goes too.
    connection.buffer.erase(0, connection.requestBytes);
    connection.requestBytes = 0;
    // The connection is kept only if the request was answered, fully sent, and neither side asked
    // to close.
    return answered && flushed && !closeAfter && !connectionClosed;
  }

  const ConnectionLimits limits_;
  const RunRequest runRequest_;
  int epoll_ = -1;
  int wake_ = -1;

  // Guards every field below it except reading_, reader_ and workers_.
  mutable std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::condition_variable idle_;
  // stopping_ is set when close() begins; closed_ only when it has finished, which makes later
  // calls return at once.
  bool stopping_ = false;
  bool closed_ = false;
  // Counts connections from admission until closeCounted, in every phase.
  std::size_t connections_ = 0;
  // Open connections per peer address; entries are removed when they reach zero.
  std::map<std::string, std::size_t> perAddress_;
  std::vector<std::unique_ptr<Connection>> arrivals_;  // new, or back from a handler
  std::deque<std::unique_ptr<Connection>> queue_;      // complete requests for the handlers
  std::vector<int> busy_;                              // sockets inside a handler

  // Owned by the reader thread.
  std::unordered_map<int, std::unique_ptr<Connection>> reading_;

  std::thread reader_;
  std::vector<std::thread> workers_;
};

namespace {

// Runs httplib's per-connection work on the accepting thread: it only hands
// the socket to the gate, so no pool of its own is needed.
class HandOverQueue : public httplib::TaskQueue {
 public:
  // Runs the task at once on the accepting thread; the task ends in process_and_close_socket,
  // which returns as soon as admit has taken the socket.
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

}  // namespace

ApiServer::ApiServer(ConnectionLimits limits) {
  // Installs the hand-over queue in place of httplib's own worker pool.
  new_task_queue = [] { return new HandOverQueue; };
  set_keep_alive_max_count(limits.maxRequestsPerConnection);
  // duration_cast truncates, so an idle timeout of 1500 ms gives httplib 1 s.
  set_keep_alive_timeout(
      std::chrono::duration_cast<std::chrono::seconds>(limits.idleTimeout).count());
  // Created last; its handler threads call back into this object's process_request through the
  // captured this.
  gate_ = std::make_unique<Gate>(
      std::move(limits),
      [this](httplib::Stream &stream, bool closeConnection, bool &connectionClosed,
             const std::function<void(httplib::Request &)> &setup) {
        return process_request(stream, closeConnection, connectionClosed, setup);
      });
}

// Stops the gate's threads, which call process_request on this object, before the object's members
// are destroyed.
ApiServer::~ApiServer() { closeConnections(); }

void ApiServer::closeConnections() { gate_->close(); }

// The gate now owns the socket and closes it itself, whether it refuses it or serves it.
bool ApiServer::process_and_close_socket(socket_t sock) {
  gate_->admit(sock);
  return true;
}

}  // namespace corvane::server
