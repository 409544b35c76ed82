#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>

class QObject;

// Bounds on what a server may send back. A reply beyond them fails the
// exchange rather than growing without end in memory or on disk.
namespace ReplyLimits {
// Any reply read into memory (JSON): far above the largest list the server
// sends, far below what would strain the machine.
inline constexpr qint64 maxJsonReplyBytes = 32LL * 1024 * 1024;
// The login reply holds a token and two short texts.
inline constexpr qint64 maxLoginReplyBytes = 64LL * 1024;
// A file downloaded to disk (update archive, receipt).
inline constexpr qint64 maxDownloadBytes = 1024LL * 1024 * 1024;
}  // namespace ReplyLimits

// The bounds of one exchange.
struct ExchangeLimits {
  // Fails as timed out when no data moves for this long.
  int transferTimeoutMs = 60000;
  // Fails as timed out when the whole exchange takes longer, however steadily
  // data moves: a reply trickled a byte at a time cannot hold it open.
  int deadlineMs = 120000;
  // Fails as too large when the reply body (declared or received) is longer.
  qint64 maxReplyBytes = ReplyLimits::maxJsonReplyBytes;
};

// What came back from the transport, before any request pattern reads it.
struct RawReply {
  bool failed = false;    // the exchange broke down: see transportFailed()
  bool refused = false;   // the server refused the connection
  bool timedOut = false;  // the transfer timeout or the deadline expired
  bool tooLarge = false;  // the body would have exceeded its limit; it is dropped
  QString errorText;      // the transport's own text when something went wrong
  int status = 0;         // HTTP status, 0 when none arrived
  QByteArray body;
  // True when no HTTP status arrived, or the connection failed while the
  // reply was under way (the body may be cut). An HTTP error status (400,
  // 404, 500...) is no transport failure: the status tells it.
  bool transportFailed() const { return failed || status == 0; }
};
using RawCallback = std::function<void(const RawReply &)>;
using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// How requests reach the network: name lookups and HTTP exchanges. Every call
// is asynchronous: `done` runs later on the calling thread, at most once, and
// never once `context` is destroyed. The request layer speaks only to this
// interface, so the program can load the network stack when it first needs
// it, and tests can put any transport underneath.
class Transport {
 public:
  virtual ~Transport() = default;

  // Resolves `host` through the system resolver.
  virtual void lookupHost(const QString &host, QObject *context,
                          std::function<void(bool found)> done) = 0;

  // One exchange: `method` is "GET", "POST" or any other verb (GET sends no
  // body), bounded by `limits`. Each exchange has a connection of its own,
  // closed afterwards. Redirects are never followed: a 3xx reply comes back
  // as it is, and nothing is sent to the address it names.
  virtual void exchange(const QByteArray &method, const QUrl &url, const HeaderList &headers,
                        const QByteArray &body, const ExchangeLimits &limits, QObject *context,
                        RawCallback done) = 0;
};
