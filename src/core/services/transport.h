#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>

class QObject;

// What came back from the transport, before any request pattern reads it.
struct RawReply {
  bool failed = false;    // the exchange broke down: see transportFailed()
  bool refused = false;   // the server refused the connection
  bool timedOut = false;  // the transfer timeout expired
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
// Progress of a download: bytes written so far, and the announced total
// (-1 when the reply does not say).
using ProgressCallback = std::function<void(qint64 received, qint64 total)>;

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
  // body); a transfer without progress for `transferTimeoutMs` fails as
  // timed out. Each exchange has a connection of its own, closed afterwards.
  virtual void exchange(const QByteArray &method, const QUrl &url, const HeaderList &headers,
                        const QByteArray &body, int transferTimeoutMs, QObject *context,
                        RawCallback done) = 0;

  // A GET whose body is streamed into the file `filePath` (created or
  // replaced) instead of being kept in memory; the reply's `body` stays
  // empty. A body longer than `maxBytes`, announced or received, aborts the
  // download as failed. On any failure (transport or status other than 2xx)
  // the file is removed. `progress` runs on the calling thread as data
  // arrives. A transport that cannot download fails every download.
  virtual void download(const QUrl &url, const HeaderList &headers, const QString &filePath,
                        qint64 maxBytes, int transferTimeoutMs, QObject *context,
                        ProgressCallback progress, RawCallback done);
};
