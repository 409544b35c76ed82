#pragma once

#include "core/services/transport.h"

#include <QObject>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// The transport over Qt Network: QHostInfo for lookups and one access manager
// for exchanges. Given a manager (tests inject failing ones) it uses that one;
// otherwise it makes its own. Callbacks still pending when the transport or
// its manager is destroyed never run.
class QtTransport final : public QObject, public Transport {
  Q_OBJECT

 public:
  explicit QtTransport(QNetworkAccessManager *manager = nullptr, QObject *parent = nullptr);

  void lookupHost(const QString &host, QObject *context,
                  std::function<void(bool found)> done) override;
  void exchange(const QByteArray &method, const QUrl &url, const HeaderList &headers,
                const QByteArray &body, const ExchangeLimits &limits, QObject *context,
                RawCallback done) override;

  // What every request of ours carries, whatever it fetches: `headers`, no
  // redirect following, no compression (a compressed body could inflate far
  // past any limit), no cookies, a connection of its own, and the transfer
  // timeout of `limits`.
  static QNetworkRequest boundedRequest(const QUrl &url, const HeaderList &headers,
                                        const ExchangeLimits &limits);
  // Aborts `reply` once it passes the deadline or the size limit of
  // `limits`; rawReplyOf then says which. A body read as it arrives (a
  // download written to a file) is counted as well as one left in the reply.
  static void enforceLimits(QNetworkReply *reply, const ExchangeLimits &limits);
  // The finished `reply` as the request layer sees it.
  static RawReply rawReplyOf(QNetworkReply *reply);

 private:
  QNetworkAccessManager *m_manager;
};
